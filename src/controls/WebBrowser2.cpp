#include "controls/WebBrowser2.h"

#include "mail/MessageRenderer.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QVBoxLayout>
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

    m_page = new CWebBrowserPage(m_profile, nullptr);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { m_page->history()->clear(); });
    connect(m_page, &QWebEnginePage::linkHovered, this, &CWebBrowser2::linkHovered);
    // The page does not always say when the pointer leaves a link by leaving the pane.
    m_view->installEventFilter(this);
    // One load at a time: a load asked for while another is under way is taken into that one's end,
    // and the engine may then tell of the earlier address alone and never show the newer document.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || !m_loadInFlight)
            return;
        m_loadInFlight = false;
        if (m_loadPending) {
            m_loadPending = false;
            LoadDocument();
            return;
        }
        m_loading = false;
        if (!m_rendering)
            m_cover->hide();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // Kept beside the view rather than in the layout, so that it lies over it; the view stays
    // visible beneath, so the engine goes on drawing the new page while it is covered.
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
    // The page shown so far is another document's: it is never seen under the new one's card.
    m_cover->setGeometry(rect());
    m_cover->raise();
    m_cover->show();
    // Reading and rendering a message can take long; the window goes on answering meanwhile.
    m_renderPool->start([this, serial, newest = m_newest, path, pageFile] {
        if (*newest != serial)
            return;
        QByteArray body = pageFile ? ReadPageFile(path) : RenderMessageFile(path);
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
    if (m_loadInFlight)
        m_loadPending = true; // loaded as soon as the load under way has ended
    else
        LoadDocument();
    Q_EMIT linkHovered(QString());
}

void CWebBrowser2::LoadDocument()
{
    // A fresh address each time, so nothing of an earlier document can be reused.
    const QUrl url(QString::fromLatin1(kPageScheme) + QStringLiteral("://preview/") + QString::number(++m_serial));
    m_server->SetDocument(url, m_body, m_mimeType);
    m_page->Expect(url);
    m_loadInFlight = true;
    m_page->load(url);
}

bool CWebBrowser2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Leave || event->type() == QEvent::Hide))
        Q_EMIT linkHovered(QString());
    return QWidget::eventFilter(watched, event);
}

void CWebBrowser2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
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
