#include "controls/WebBrowser2.h"

#include "mail/MessageRenderer.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The only scheme the browser loads from: the one document it was last asked to show.
const QByteArray kPageScheme = QByteArrayLiteral("tabrixview");
// A page file larger than this is shown empty rather than read into memory.
constexpr qint64 kMaxPageFileBytes = 64LL * 1024 * 1024;
// The view reaches this far above the browser's top edge, where nobody sees it: every page the
// browser loads draws a mark of its own colour there, so that its frames are told from earlier ones.
constexpr int kMarkRows = 2;
// How long a loaded document may take to draw its mark before the empty page is shown first.
constexpr int kMarkWaitMs = 2000;
// How many pixels of the top row are looked at, across its middle half: clear of a vertical scroll
// bar, on either side.
constexpr int kMarkSamples = 16;
// A document of at least this many bytes keeps the engine's renderer busy, parsing and laying it out,
// for longer than a fresh renderer takes to start: a navigation away before it is shown drops its page.
constexpr qsizetype kLargeDocumentBytes = 64 * 1024;

// A style for the root's own ::after box: fixed at the top, over everything the page draws, and at
// the page's zoom a little more than one pixel of the view high, so that it fills the top row and stays
// out of sight unless the page is zoomed to twice its size after it was shown. Its selector outweighs
// any of the page's, and it has no text, so the page's text and layout are as they were.
QByteArray MarkStyle(const QColor& colour, qreal zoom)
{
    const QByteArray height = QByteArray::number((1.0 + 1.0 / 32) / qMax(zoom, 0.01), 'f', 4);
    return "<style>html:root:not(#tabrix-mark-a):not(#tabrix-mark-b):not(#tabrix-mark-c)::after{"
           "content:\"\"!important;display:block!important;position:fixed!important;top:0!important;"
           "left:0!important;right:0!important;width:auto!important;height:"
        + height
        + "px!important;margin:0!important;padding:0!important;border:0!important;background:"
        + colour.name().toLatin1()
        + "!important;opacity:1!important;transform:none!important;filter:none!important;"
          "clip-path:none!important;mix-blend-mode:normal!important;visibility:visible!important;"
          "z-index:2147483647!important;pointer-events:none!important}</style>";
}

// A rendered document with the mark's style: right after its doctype, which must stay first, else at
// its start (the document is UTF-8, named so by its type, so nothing it says about its charset moves).
QByteArray WithMark(const QByteArray& document, const QColor& colour, qreal zoom)
{
    qsizetype at = 0;
    while (at < document.size() && (document[at] == ' ' || document[at] == '\t' || document[at] == '\r'
                                    || document[at] == '\n' || document[at] == '\f'))
        ++at;
    if (document.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = document.indexOf('>', at);
        at = end < 0 ? document.size() : end + 1;
    } else {
        at = 0;
    }
    return document.left(at) + MarkStyle(colour, zoom) + document.mid(at);
}

// The empty page, with a mark.
QByteArray EmptyPage(const QColor& colour, qreal zoom)
{
    return "<!DOCTYPE html>" + MarkStyle(colour, zoom)
        + "<html><head><meta charset=\"utf-8\"></head><body></body></html>";
}

// Adds a switch to those the web engine starts with. The engine reads its switches from the variable
// when it is set, else from the program's arguments: the switches given there are kept.
void AddEngineSwitch(const QString& engineSwitch)
{
    const char* const variable = "QTWEBENGINE_CHROMIUM_FLAGS";
    QStringList switches;
    if (qEnvironmentVariableIsSet(variable)) {
        switches = qEnvironmentVariable(variable).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else if (QCoreApplication::instance()) {
        for (const QString& argument : QCoreApplication::arguments().mid(1))
            if (argument.startsWith(QLatin1String("--")) && !argument.contains(QLatin1Char(' ')))
                switches.append(argument);
    }
    if (switches.contains(engineSwitch))
        return;
    switches.append(engineSwitch);
    qputenv(variable, switches.join(QLatin1Char(' ')).toLocal8Bit());
}

QByteArray ReadPageFile(const QString& path)
{
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPageFileBytes) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}
} // namespace

// Refuses every request but the shown document and data: URLs: no network, no other local file.
class CWebBrowserRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme().toLower();
        if (scheme == QLatin1String("data") || scheme == QLatin1String(kPageScheme))
            return;
        info.block(true);
        ++m_blocked;
    }

    int Blocked() const { return m_blocked; }

private:
    std::atomic<int> m_blocked{0};
};

// Serves the one document the browser was last navigated to; anything else is denied.
class CWebBrowserPageServer : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void SetDocument(const QUrl& url, const QByteArray& body, const QByteArray& mimeType)
    {
        m_url = url;
        m_body = body;
        m_mimeType = mimeType;
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestMethod() != "GET"
            || job->requestUrl().adjusted(QUrl::RemoveFragment) != m_url) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(m_body);
        buffer->open(QIODevice::ReadOnly);
        job->reply(m_mimeType, buffer);
    }

private:
    QUrl m_url;
    QByteArray m_body;
    QByteArray m_mimeType;
};

// A clicked link that leaves the shown document: handed to the desktop when it may open there.
void HandOverLink(const QUrl& url)
{
    if (OpensOutsideThePane(url))
        ShellOpen(url.toString(QUrl::FullyEncoded));
}

// Stands in for the window a link with a target asks for: it only hands the link over.
class CWebLinkCatcherPage : public QWebEnginePage
{
public:
    CWebLinkCatcherPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override
    {
        if (!m_used && type == NavigationTypeLinkClicked)
            HandOverLink(url);
        m_used = true;
        deleteLater();
        return false;
    }

private:
    bool m_used = false;
};

// Loads only what the browser itself asks for: forms, redirects and frames stay put, and a link
// the user clicks opens outside the pane, never in it.
class CWebBrowserPage : public QWebEnginePage
{
public:
    CWebBrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    void Expect(const QUrl& url) { m_expected = url; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && type == NavigationTypeTyped && url == m_expected)
            return true;
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            // A link to a place in the shown message moves within it.
            if (url.adjusted(QUrl::RemoveFragment) == m_expected)
                return true;
            HandOverLink(url);
        }
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return new CWebLinkCatcherPage(profile(), this); }

private:
    QUrl m_expected;
};

bool OpensOutsideThePane(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

void CWebBrowser2::RegisterSchemes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The engine's frames are drawn by the software scene graph (the engine then renders without the
    // graphics card, as it does under --disable-gpu anyway): the view paints each frame as any widget
    // paints, in its place under the widgets over it, and the frame it last drew is read back at the
    // cost of a copy (ViewShowsMark).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A document loads into a hidden page (LoadNow), and the engine would lower the priority of a
    // renderer whose pages are all hidden: on a busy machine the page the user waits for came last.
    AddEngineSwitch(QStringLiteral("--disable-renderer-backgrounding"));
    if (!QWebEngineUrlScheme::schemeByName(kPageScheme).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(kPageScheme);
    // One host for every page: with an address of its own each page would be a site of its own, and the
    // engine would start a fresh renderer process for every message shown.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CWebBrowser2::CWebBrowser2(QWidget* parent)
    : QWidget(parent)
    , m_renderPool(std::make_unique<QThreadPool>())
    , m_newest(std::make_shared<std::atomic<quint64>>(0))
{
    m_renderPool->setMaxThreadCount(1);
    RegisterSchemes();
    m_profile = new QWebEngineProfile(this); // no storage name: off the record
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_guard = new CWebBrowserRequestGuard(this);
    m_profile->setUrlRequestInterceptor(m_guard);
    m_server = new CWebBrowserPageServer(this);
    m_profile->installUrlSchemeHandler(kPageScheme, m_server);

    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);

    m_view = new QWebEngineView(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    SetNewPage();
    // The page does not always say when the pointer leaves a link by leaving the pane.
    m_view->installEventFilter(this);
    m_markTimer.setSingleShot(true);
    connect(&m_markTimer, &QTimer::timeout, this, [this] {
        // No frame of the document has shown its mark (its own style may change or hide it): the empty
        // page goes first, and the document follows once the view has drawn it.
        if (m_await == EAwait::Document)
            Load(ELoad::EmptyPage);
    });

    // The cover lies over the view; the view stays visible beneath, so the engine goes on drawing the
    // new page while it is covered.
    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("EmptyPage"));
    QPalette palette = m_cover->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_cover->setPalette(palette);
    m_cover->setAutoFillBackground(true);
    m_cover->hide();
}

CWebBrowser2::~CWebBrowser2()
{
    // A rendering under way ends first; what it hands back is dropped with this object.
    ++*m_newest;
    m_renderPool->waitForDone();
    // The page must go before the profile it was made with.
    delete m_view;
    delete m_page;
}

bool CWebBrowser2::Create(const QString& windowName, const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setObjectName(windowName);
    setProperty("controlId", id);
    if (!rect.isNull())
        setGeometry(rect);
    return true;
}

void CWebBrowser2::SetVisible(bool visible)
{
    setVisible(visible);
}

void CWebBrowser2::Navigate2(const QString& path, int /*flags: never history, never cache*/)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool pageFile = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
    const quint64 serial = ++*m_newest;
    m_rendering = true;
    // Whatever an earlier navigation still meant to load or wait for is dropped with it.
    DropLargeDocument();
    m_pending.reset();
    m_await = EAwait::None;
    m_uncoverOnLoad = false;
    m_markTimer.stop();
    // The page shown so far is another document's: it is never seen under the new one's card.
    m_cover->setGeometry(rect());
    m_cover->raise();
    m_cover->show();
    // Reading and rendering a message can take long; the window goes on answering meanwhile.
    m_renderPool->start([this, serial, newest = m_newest, path, pageFile] {
        if (*newest != serial)
            return;
        // A newer navigation stops the rendering where it is.
        QByteArray body = pageFile ? ReadPageFile(path) : RenderMessageFile(path, [&] { return *newest != serial; });
        if (*newest != serial)
            return;
        QMetaObject::invokeMethod(this, [this, serial, body = std::move(body), pageFile] {
            ShowRendered(serial, body, pageFile);
        }, Qt::QueuedConnection);
    });
}

void CWebBrowser2::ShowRendered(quint64 serial, const QByteArray& body, bool pageFile)
{
    if (serial != *m_newest)
        return;
    m_rendering = false;
    m_body = body;
    m_mimeType = pageFile ? QByteArrayLiteral("text/html") : QByteArrayLiteral("text/html;charset=utf-8");
    m_loading = true;
    // A page file is served as it is, charset and all, so it carries no mark: the empty page goes first.
    Load(pageFile ? ELoad::EmptyPage : ELoad::Document);
    Q_EMIT linkHovered(QString());
}

void CWebBrowser2::Load(ELoad what)
{
    if (m_loadInFlight)
        m_pending = what; // loaded as soon as the load under way has ended
    else
        LoadNow(what);
}

void CWebBrowser2::LoadNow(ELoad what)
{
    // A mark of a colour no frame shown so far has: white and black are what a view that has drawn
    // nothing yet may hold.
    QColor mark;
    do {
        mark = QColor::fromRgb(QRandomGenerator::global()->generate() & 0xffffff);
    } while (mark == m_mark || mark == QColor(Qt::white) || mark == QColor(Qt::black));
    QByteArray bytes;
    if (what == ELoad::EmptyPage) {
        bytes = EmptyPage(mark, m_page->zoomFactor());
        m_await = EAwait::EmptyPage;
        m_mark = mark;
    } else {
        m_loading = true;
        if (m_uncoverOnLoad) {
            bytes = m_body; // after the empty page, any frame is the empty page's or this document's
            m_await = EAwait::None;
        } else {
            bytes = WithMark(m_body, mark, m_page->zoomFactor());
            m_await = EAwait::Document;
            m_mark = mark;
        }
    }
    // A fresh address each time, so nothing of an earlier document can be reused.
    const QUrl url(QString::fromLatin1(kPageScheme) + QStringLiteral("://preview/") + QString::number(++m_serial));
    m_server->SetDocument(url, bytes, what == ELoad::EmptyPage ? QByteArrayLiteral("text/html;charset=utf-8") : m_mimeType);
    m_page->Expect(url);
    m_loadInFlight = true;
    m_inFlight = what;
    if (what == ELoad::Document)
        m_largeDocument = bytes.size() >= kLargeDocumentBytes;
    // The engine takes a document in pieces of 64 KB; a page it shows lays out and paints all it has
    // after each piece, which for a long table costs several times the whole load. A marked document
    // is loaded into a hidden page, out of sight under the cover anyway, and laid out once it has
    // loaded. A page shown again may bring back an older frame for a moment, which only the mark tells
    // apart: the empty page, whose frame the cover waits for, and a document shown without a mark
    // after it are loaded in view.
    m_page->setVisible((what == ELoad::EmptyPage || m_uncoverOnLoad) && m_view->isVisible());
    m_page->load(url);
}

void CWebBrowser2::SetNewPage()
{
    CWebBrowserPage* old = m_page;
    m_page = new CWebBrowserPage(m_profile, nullptr);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { m_page->history()->clear(); });
    connect(m_page, &QWebEnginePage::linkHovered, this, &CWebBrowser2::linkHovered);
    // One load at a time: a load asked for while another is under way is taken into that one's end,
    // and the engine may then tell of the earlier address alone and never show the newer document.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        WatchView();
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && m_loadInFlight)
            OnLoadEnded();
    });
    if (old)
        m_page->setZoomFactor(old->zoomFactor());
    m_view->setPage(m_page);
    if (old) {
        old->disconnect(this);
        delete old;
    }
}

void CWebBrowser2::DropLargeDocument()
{
    if (!m_largeDocument)
        return;
    m_largeDocument = false;
    // Its renderer may be busy with it for seconds, and would take no other document until done: the
    // page goes, which ends that renderer, and a new page starts a fresh one for the next document.
    SetNewPage();
    m_loadInFlight = false;
    m_loading = false;
}

void CWebBrowser2::OnLoadEnded()
{
    m_loadInFlight = false;
    // The engine lays the document out now, and draws it when the view shows the page.
    if (m_inFlight == ELoad::Document)
        m_page->setVisible(m_view->isVisible());
    if (m_pending) {
        const ELoad next = *m_pending;
        m_pending.reset();
        LoadNow(next);
        return;
    }
    if (m_inFlight == ELoad::Document) {
        m_loading = false;
        if (m_uncoverOnLoad) {
            Uncover();
            return;
        }
        if (m_await == EAwait::Document)
            m_markTimer.start(kMarkWaitMs);
    }
    CheckMark(); // the frame may have been drawn before the load was told to have ended
}

void CWebBrowser2::WatchView()
{
    auto* view = qobject_cast<QQuickWidget*>(m_view->focusProxy());
    QQuickWindow* window = view ? view->quickWindow() : nullptr;
    if (!window || window == m_watchedWindow)
        return;
    m_watchedWindow = window;
    connect(window, &QQuickWindow::afterRendering, this, &CWebBrowser2::QueueMarkCheck);
}

void CWebBrowser2::QueueMarkCheck()
{
    if (m_checkQueued || m_grabbing || m_await == EAwait::None)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_checkQueued = false;
        CheckMark();
    }, Qt::QueuedConnection);
}

void CWebBrowser2::CheckMark()
{
    // A document is shown once it has loaded, as before; its frames drawn earlier still count.
    if (m_await == EAwait::None || (m_await == EAwait::Document && m_loading) || !ViewShowsMark())
        return;
    if (m_await == EAwait::Document) {
        Uncover();
        return;
    }
    // The view has drawn the empty page: no earlier frame can come back, so the document is shown as
    // soon as it has loaded.
    m_await = EAwait::None;
    m_uncoverOnLoad = true;
    Load(ELoad::Document);
}

bool CWebBrowser2::ViewShowsMark()
{
    QWidget* view = m_view->focusProxy();
    if (!view || !view->isVisible() || view->width() < 1 || view->height() < 1)
        return false;
    // The frame the view last drew, as it paints it.
    m_grabbing = true;
    const QImage row = view->grab(QRect(0, 0, view->width(), 1)).toImage();
    m_grabbing = false;
    if (row.isNull())
        return false;
    const QRgb mark = m_mark.rgb() & 0xffffff;
    for (int i = 0; i < kMarkSamples; ++i)
        if ((row.pixel(row.width() / 4 + row.width() * i / (2 * kMarkSamples), 0) & 0xffffff) != mark)
            return false;
    return true;
}

void CWebBrowser2::Uncover()
{
    m_largeDocument = false;
    m_await = EAwait::None;
    m_uncoverOnLoad = false;
    m_markTimer.stop();
    m_cover->hide();
}

bool CWebBrowser2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Leave || event->type() == QEvent::Hide))
        Q_EMIT linkHovered(QString());
    // The engine's renderer started (again): its frames are drawn by a widget of its own.
    if (watched == m_view && event->type() == QEvent::ChildPolished) {
        WatchView();
        QueueMarkCheck();
    }
    return QWidget::eventFilter(watched, event);
}

void CWebBrowser2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(0, -kMarkRows, width(), height() + kMarkRows);
    m_cover->setGeometry(rect());
}

bool CWebBrowser2::Covered() const
{
    return m_cover->isVisibleTo(this);
}

void CWebBrowser2::SetTheaterMode(bool on)
{
    m_theaterMode = on;
}

int CWebBrowser2::BlockedRequestCount() const
{
    return m_guard->Blocked();
}
