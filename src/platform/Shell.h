#pragma once
// @short Opening files, web pages and mail addresses with the desktop's own handlers.

#include <QString>
#include <QUrl>

#include <functional>

/// Opens a local file (a path) or an address (http:, https:, mailto:) through the desktop
/// services; never through a command line. Returns false when nothing could open it.
bool ShellOpen(const QString& pathOrAddress);

/// Opens a local file, at a place in it (`fragment`, when not empty), through the desktop services.
bool ShellOpenFile(const QString& path, const QString& fragment = QString());

/// Hands a local page to the desktop's opener and tells, later, whether a program took it.
class IPageOpener
{
public:
    virtual ~IPageOpener() = default;
    /// Starts opening `url` and returns at once; `done` is called once, on this thread, with
    /// whether the page was opened.
    virtual void Open(const QUrl& url, std::function<void(bool opened)> done) = 0;
};

/// The desktop's opener: "xdg-open" with the address as its one argument, watched without waiting.
/// It fails late (no program for the page, or the program failed) with a non-zero exit status; one
/// still running after `patienceMs` has a program showing the page (a browser started by it may
/// keep it running for as long as it is open), and what it does then is no longer told. Without
/// "xdg-open" the desktop services are asked, which tell only whether something was started.
class CDesktopPageOpener : public IPageOpener
{
public:
    explicit CDesktopPageOpener(int patienceMs = 15000) : m_patienceMs(patienceMs) {}
    void Open(const QUrl& url, std::function<void(bool opened)> done) override;

private:
    int m_patienceMs;
};

/// Installs the opener that opens pages from now on (nullptr: the desktop's); returns the previous.
IPageOpener* SetPageOpener(IPageOpener* opener);

/// Opens a local page (at `fragment`, when not empty) without waiting; `notOpened` runs later, on
/// this thread, when no program opened it.
void ShellOpenPage(const QString& path, const QString& fragment, std::function<void()> notOpened);
