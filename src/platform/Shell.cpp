/*
 * Opens files and web or mail addresses through the desktop, and local pages through a replaceable
 * IPageOpener whose answer arrives later. ShellOpenPage uses the opener installed with
 * SetPageOpener, or else a shared CDesktopPageOpener. That opener runs xdg-open and answers from
 * whichever comes first: the exit status, a failure to start, or a timer. The callback is guarded
 * so that only the first of these reaches the caller.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

bool ShellOpen(const QString& pathOrAddress)
{
    if (pathOrAddress.isEmpty())
        return false;
    // Only these prefixes, matched case-insensitively, go to openUrl as addresses; anything else,
    // such as "/home/a/b.html" or "ftp:x", is treated as a local file path.
    static const QStringList schemes = {QStringLiteral("http:"), QStringLiteral("https:"),
                                        QStringLiteral("mailto:")};
    for (const QString& scheme : schemes) {
        if (pathOrAddress.startsWith(scheme, Qt::CaseInsensitive))
            return QDesktopServices::openUrl(QUrl(pathOrAddress, QUrl::StrictMode));
    }
    return ShellOpenFile(pathOrAddress);
}

namespace {

QUrl LocalFileUrl(const QString& path, const QString& fragment)
{
    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

// Used whenever no opener has been installed; g_opener is only borrowed, never deleted here.
CDesktopPageOpener g_desktopOpener;
IPageOpener* g_opener = nullptr;

} // namespace

bool ShellOpenFile(const QString& path, const QString& fragment)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(LocalFileUrl(path, fragment));
}

void CDesktopPageOpener::Open(const QUrl& url, std::function<void(bool opened)> done)
{
    // When xdg-open is not on the search path, openUrl's immediate result goes straight to done,
    // which then runs before Open returns.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        done(QDesktopServices::openUrl(url));
        return;
    }
    // Not owned by any window: a program the opener runs in the foreground outlives the window that
    // asked for it, and deleting the process would kill the opener.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The whole address as one argument, which starts with "file:", so nothing in a path reads as an option.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The callback is shared by three handlers; answer takes it out on first use and empties it,
    // so later signals do nothing. For example, the timer answers true at 15000 ms, and an exit
    // code of 3 at 20 s is then ignored.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto answer = [pending](bool opened) {
        if (!*pending)
            return;
        const auto done = std::move(*pending);
        *pending = nullptr;
        done(opened);
    };
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        answer(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // Only a failure to start answers here, since finished is not emitted when the process
        // never started.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        answer(false);
    });
    // The timer's context is the process, so the call is dropped once the process is deleted; if
    // it fires while xdg-open still runs, the page counts as opened.
    QTimer::singleShot(m_patienceMs, process, [answer] { answer(true); });
    process->start();
}

IPageOpener* SetPageOpener(IPageOpener* opener)
{
    IPageOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

void ShellOpenPage(const QString& path, const QString& fragment, std::function<void()> notOpened)
{
    // An empty path calls notOpened at once, before this returns, rather than later as the opener
    // would.
    IPageOpener* opener = g_opener ? g_opener : &g_desktopOpener;
    if (path.isEmpty()) {
        notOpened();
        return;
    }
    opener->Open(LocalFileUrl(path, fragment), [notOpened = std::move(notOpened)](bool opened) {
        if (!opened)
            notOpened();
    });
}
