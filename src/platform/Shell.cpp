#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

bool ShellOpen(const QString& pathOrAddress)
{
    if (pathOrAddress.isEmpty())
        return false;
    static const QStringList schemes = {QStringLiteral("http:"), QStringLiteral("https:"),
                                        QStringLiteral("mailto:")};
    for (const QString& scheme : schemes) {
        if (pathOrAddress.startsWith(scheme, Qt::CaseInsensitive))
            return QDesktopServices::openUrl(QUrl(pathOrAddress, QUrl::StrictMode));
    }
    return ShellOpenFile(pathOrAddress);
}

bool ShellOpenFile(const QString& path, const QString& fragment)
{
    if (path.isEmpty())
        return false;
    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return QDesktopServices::openUrl(url);
}
