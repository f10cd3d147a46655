#pragma once
// @short The preview's browser: shows a page file as it is and a message file through our renderer.

#include <QUrl>
#include <QWidget>
#include <atomic>
#include <memory>

class QWebEngineView;
class QWebEngineProfile;
class CWebBrowserPage;
class CWebBrowserRequestGuard;
class CWebBrowserPageServer;
class QThreadPool;

/// Whether a link the user clicked in the pane opens outside it, in the desktop's browser or mail
/// program: http, https and mailto only.
bool OpensOutsideThePane(const QUrl& url);

class CWebBrowser2 : public QWidget
{
    Q_OBJECT
public:
    /// Navigation flags as callers pass them (no history, no cache read, no cache write).
    enum NavigationFlag { navNoHistory = 2, navNoReadFromCache = 4, navNoWriteToCache = 8 };

    explicit CWebBrowser2(QWidget* parent = nullptr);
    ~CWebBrowser2() override;

    /// Makes the page scheme known to the web engine; must run before any web engine object exists
    /// (the constructor calls it too, which is enough when the browser is the first such object).
    static void RegisterSchemes();

    /// Places the browser in a parent window under a child id, at a rectangle (may be empty).
    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);

    void SetVisible(bool visible);
    /// Shows the local file at path: .html/.htm as it is, any other file rendered as a message.
    /// Every navigation replaces the last one; the browser keeps no history and no cache. The file is
    /// read and rendered on another thread, and the page loads when it is ready; until then an empty
    /// page covers the one shown before. A newer navigation passes over an older one still being
    /// rendered.
    void Navigate2(const QString& path, int flags = navNoHistory | navNoReadFromCache | navNoWriteToCache);
    /// True while the last navigation's page is still being read or rendered.
    bool Rendering() const { return m_rendering; }
    /// True until the last navigation's page has been read, rendered and loaded by the engine.
    bool Busy() const { return m_rendering || m_loading; }
    /// True while the empty page covers the view: from a navigation until its page has loaded.
    bool Covered() const;
    /// Kept for callers; an embedded view has no theatre mode.
    void SetTheaterMode(bool on);
    bool TheaterMode() const { return m_theaterMode; }

    /// The view inside, for layout and for reading what is shown.
    QWebEngineView* View() const { return m_view; }
    /// Requests the browser refused because they would leave the shown document (network, files).
    int BlockedRequestCount() const;

Q_SIGNALS:
    /// The address of the link under the pointer; empty when the pointer leaves it.
    void linkHovered(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowRendered(quint64 serial, const QByteArray& body, bool pageFile);
    /// Loads the last rendered document under a new address.
    void LoadDocument();

    /// One thread, so that pages are rendered in the order they were asked for.
    std::unique_ptr<QThreadPool> m_renderPool;
    /// The newest navigation; renderings of older ones are passed over.
    std::shared_ptr<std::atomic<quint64>> m_newest;
    bool m_rendering = false;
    bool m_loading = false;      // the last rendered document is not shown yet
    bool m_loadInFlight = false; // the page is loading a document
    bool m_loadPending = false;  // a newer document waits for the load under way to end
    QByteArray m_body;          // the last rendered document, shared with the page server
    QByteArray m_mimeType;
    QWebEngineProfile* m_profile = nullptr;
    CWebBrowserRequestGuard* m_guard = nullptr;
    CWebBrowserPageServer* m_server = nullptr;
    CWebBrowserPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    /// Lies over the view while its page is not the last navigation's, so that no earlier page shows.
    QWidget* m_cover = nullptr;
    bool m_theaterMode = false;
    quint64 m_serial = 0;
};
