#pragma once
// @short The preview's browser: shows a page file as it is and a message file through our renderer.

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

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

    /// Makes the page scheme known to the web engine and sets up how the engine draws and runs the
    /// browser's pages; must run before any web engine object exists (the constructor calls it too,
    /// which is enough when the browser is the first such object).
    static void RegisterSchemes();

    /// Places the browser in a parent window under a child id, at a rectangle (may be empty).
    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);

    void SetVisible(bool visible);
    /// Shows the local file at path: .html/.htm as it is, any other file rendered as a message.
    /// Every navigation replaces the last one; the browser keeps no history and no cache. The file is
    /// read and rendered on another thread, and the page loads when it is ready. An empty page covers
    /// the one shown before at once, and stays until the view has drawn a frame of the new page (see
    /// Covered), so that no other page is ever seen in its place. A newer navigation stops an older one
    /// still being rendered, and drops a large page the engine has not shown yet with its renderer.
    void Navigate2(const QString& path, int flags = navNoHistory | navNoReadFromCache | navNoWriteToCache);
    /// True while the last navigation's page is still being read or rendered.
    bool Rendering() const { return m_rendering; }
    /// True until the last navigation's page has been read, rendered and loaded by the engine.
    bool Busy() const { return m_rendering || m_loading; }
    /// True while the empty page covers the view: from a navigation until the view has drawn a frame
    /// that is known to be of the new page, which may be a little after the page has loaded.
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
    /// What the page loads: the last rendered document, or the empty page that the view shows first
    /// when a document's own frames cannot be told from earlier ones.
    enum class ELoad { Document, EmptyPage };
    /// The frame the cover waits for: of the document (then it goes), or of the empty page (then the
    /// document loads, and the cover goes when it has loaded).
    enum class EAwait { None, Document, EmptyPage };

    void ShowRendered(quint64 serial, const QByteArray& body, bool pageFile);
    /// Loads under a new address, when no other load is under way, else once it has ended.
    void Load(ELoad what);
    void LoadNow(ELoad what);
    /// Shows a new page in the view, in place of the one before, which goes with its renderer.
    void SetNewPage();
    /// Drops the work of a large document the engine was given and has not shown yet.
    void DropLargeDocument();
    void OnLoadEnded();
    /// Listens to the frames the view's renderer draws (it changes when the engine's renderer does).
    void WatchView();
    void QueueMarkCheck();
    void CheckMark();
    /// True when the view's last drawn frame carries the colour of the awaited page's mark.
    bool ViewShowsMark();
    void Uncover();

    /// One thread, so that pages are rendered in the order they were asked for.
    std::unique_ptr<QThreadPool> m_renderPool;
    /// The newest navigation; renderings of older ones are passed over.
    std::shared_ptr<std::atomic<quint64>> m_newest;
    bool m_rendering = false;
    bool m_loading = false;      // the last rendered document has not loaded yet
    bool m_loadInFlight = false; // the page is loading a document
    ELoad m_inFlight = ELoad::Document;
    bool m_largeDocument = false; // the engine holds a large document not shown yet
    std::optional<ELoad> m_pending; // waits for the load under way to end
    QByteArray m_body;          // the last rendered document, shared with the page server
    QByteArray m_mimeType;
    EAwait m_await = EAwait::None;
    QColor m_mark;              // the colour of the last mark asked for (the awaited one, if any)
    bool m_uncoverOnLoad = false; // the empty page was seen: the document shows when it has loaded
    bool m_checkQueued = false;
    bool m_grabbing = false;
    QPointer<QObject> m_watchedWindow;
    /// Runs from a document's load until its mark is seen; when it runs out, the empty page goes first.
    QTimer m_markTimer;
    QWebEngineProfile* m_profile = nullptr;
    CWebBrowserRequestGuard* m_guard = nullptr;
    CWebBrowserPageServer* m_server = nullptr;
    CWebBrowserPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    /// Lies over the view from a navigation until the view has drawn the new page, so that no earlier
    /// page shows.
    QWidget* m_cover = nullptr;
    bool m_theaterMode = false;
    quint64 m_serial = 0;
};
