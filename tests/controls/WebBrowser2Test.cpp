// The preview browser on the real web engine: what it shows, and that nothing leaves the pane.
#include "controls/WebBrowser2.h"
#include "support/UrlCatcher.h"
#include "support/WebWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::WaitFor;

void Pause(int ms)
{
    WaitFor([] { return false; }, ms);
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button,
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(),
        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A local server standing in for the network: any request that leaves shows up as a connection.
class Listener
{
public:
    Listener()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { ++m_connections; });
    }
    QByteArray Url(const char* path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }
    int Connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

bool NavigateAndWait(CWebBrowser2& browser, const QString& path)
{
    int finished = 0;
    bool ok = false;
    const auto connection = QObject::connect(browser.View(), &QWebEngineView::loadFinished, [&](bool success) {
        ++finished;
        ok = success;
    });
    browser.Navigate2(path);
    WaitFor([&] { return finished > 0 && !browser.Busy(); }, 60000);
    QObject::disconnect(connection);
    return finished > 0 && !browser.Busy() && ok;
}

QString PlainText(CWebBrowser2& browser)
{
    bool arrived = false;
    const QString text = testsupport::PageText(&browser, 20000, &arrived);
    EXPECT_TRUE(arrived);
    return text;
}

} // namespace

TEST(WebBrowser2, ShowsARenderedMessageWithoutTouchingTheNetwork)
{
    Listener net;
    QTemporaryDir dir;
    const QByteArray message =
        "From: a@example.com\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=R\r\n\r\n--R\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n"
        "<html><body><p>Rendered body text \xc3\xa9</p><img src=\"cid:pic\">"
        "<img src=\"" + net.Url("/img.png") + "\"><link rel=stylesheet href=\"" + net.Url("/s.css") + "\">"
        "<div style=\"background:url(" + net.Url("/bg.png") + ")\">styled</div>"
        "<script>document.body.textContent='SCRIPT RAN'</script></body></html>\r\n"
        "--R\r\nContent-Type: image/gif\r\nContent-ID: <pic>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\r\n--R--\r\n";
    const QString path = WriteFile(dir, "message.mht", message);

    CWebBrowser2 browser;
    browser.resize(640, 480);
    browser.SetVisible(true);
    ASSERT_TRUE(NavigateAndWait(browser, path));
    const QString text = PlainText(browser);
    EXPECT_TRUE(text.contains(QStringLiteral("Rendered body text \u00e9"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("styled")));
    EXPECT_FALSE(text.contains(QLatin1String("SCRIPT RAN")));
    Pause(300);
    EXPECT_EQ(net.Connections(), 0);
    EXPECT_EQ(browser.BlockedRequestCount(), 0); // the page asks for nothing the guard must refuse
    EXPECT_FALSE(browser.View()->history()->canGoBack());

    // A second message replaces the first; no earlier page stays reachable.
    const QString second = WriteFile(dir, "second.eml",
        "From: a@example.com\r\nContent-Type: text/plain\r\n\r\nSecond <message>\r\n");
    ASSERT_TRUE(NavigateAndWait(browser, second));
    EXPECT_EQ(PlainText(browser).trimmed(), QStringLiteral("Second <message>"));
    EXPECT_FALSE(browser.View()->history()->canGoBack());
}

namespace {

// The colour most of an image has.
QRgb MainColour(const QImage& image)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            ++count[image.pixel(x, y) & 0xffffff];
    QRgb main = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > count.value(main))
            main = it.key();
    return main;
}

// Notes, each time the empty page goes, the colour of the frame the view shows in its place.
class UncoverWatch : public QObject
{
public:
    explicit UncoverWatch(CWebBrowser2& browser) : m_browser(browser)
    {
        browser.findChild<QWidget*>(QStringLiteral("EmptyPage"))->installEventFilter(this);
    }
    QList<QRgb> shown;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            shown.append(MainColour(m_browser.View()->focusProxy()->grab().toImage()));
        return false;
    }

private:
    CWebBrowser2& m_browser;
};

} // namespace

// From a navigation until the view has drawn a frame of the new page, an empty page lies over the one
// shown before: when it goes, the view's frame is the new page's (or the empty page's), never an
// earlier page's. A message is told apart by its own frames; a page file, served as it is, and a
// message whose style changes everything it draws are shown after the empty page has been drawn.
// A navigation passed over by the next never takes the empty page's place.
TEST(WebBrowser2, TheEmptyPageGoesOnlyWhenTheViewHasDrawnTheNewPage)
{
    QTemporaryDir dir;
    const auto message = [&](const char* name, const QByteArray& html) {
        return WriteFile(dir, name, "Content-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n");
    };
    struct Page {
        QString path;
        QRgb colour;   // as the view shows it
        int minLoads;  // loads of the engine until it is shown
        int maxLoads;
    };
    const Page pages[] = {
        {message("red.eml", "<body style=\"margin:0;background:#ff0000\">red</body>"), 0xff0000, 1, 3},
        // Its scroll bar stands on the left.
        {message("rtl.eml", "<html dir=\"rtl\"><body style=\"margin:0;background:#00ff00\">"
                            "<div style=\"height:3000px\">rtl</div></body></html>"),
         0x00ff00, 1, 3},
        {WriteFile(dir, "blue.html", "<body style=\"margin:0;background:#0000ff\">blue</body>"), 0x0000ff, 2, 2},
        // Everything the page draws comes out inverted, whatever marks its frames too.
        {message("inverted.eml", "<html style=\"filter:invert(100%)\"><body style=\"margin:0;background:#ffff00\">"
                                 "inverted</body></html>"),
         0x0000ff, 3, 3},
    };
    CWebBrowser2 browser;
    browser.resize(320, 200);
    browser.SetVisible(true);
    UncoverWatch watch(browser);
    int loads = 0;
    QObject::connect(browser.View(), &QWebEngineView::loadFinished, [&] { ++loads; });
    QRgb before = 0;
    for (int round = 0; round < 2; ++round) {
        for (const Page& page : pages) {
            SCOPED_TRACE(page.path.toStdString());
            watch.shown.clear();
            loads = 0;
            browser.Navigate2(page.path);
            EXPECT_TRUE(browser.Covered());
            EXPECT_EQ(MainColour(browser.grab().toImage()), 0xffffffu) << "the page shown before is out of sight at once";
            ASSERT_TRUE(WaitFor([&] { return !browser.Covered(); }, 30000));
            EXPECT_FALSE(browser.Busy());
            EXPECT_GE(loads, page.minLoads);
            EXPECT_LE(loads, page.maxLoads);
            ASSERT_EQ(watch.shown.size(), 1);
            EXPECT_TRUE(watch.shown[0] == page.colour || watch.shown[0] == 0xffffff)
                << std::hex << watch.shown[0] << " shown when the empty page went, after " << before;
            EXPECT_TRUE(WaitFor([&] { return MainColour(browser.grab().toImage()) == page.colour; }, 10000));
            before = page.colour;
        }
    }

    // A navigation passed over by the next, once its page has started loading.
    watch.shown.clear();
    browser.Navigate2(pages[0].path);
    ASSERT_TRUE(WaitFor([&] { return !browser.Rendering(); }, 20000));
    browser.Navigate2(pages[2].path);
    ASSERT_TRUE(WaitFor([&] { return !browser.Covered(); }, 30000));
    Pause(300);
    ASSERT_EQ(watch.shown.size(), 1);
    EXPECT_TRUE(watch.shown[0] == pages[2].colour || watch.shown[0] == 0xffffff) << std::hex << watch.shown[0];
    EXPECT_EQ(PlainText(browser).trimmed(), QStringLiteral("blue"));
}

namespace {

// An HTML message of a table of that many rows, some 100 bytes each.
QByteArray TableMessage(int rows)
{
    QByteArray html = "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><table border=\"1\">";
    for (int i = 0; i < rows; ++i)
        html += "<tr><td>" + QByteArray::number(i) + "</td><td>Item number " + QByteArray::number(i)
            + "</td><td>A short description of the item</td></tr>\r\n";
    return html + "</table></body></html>\r\n";
}

// True once the process has ended (a zombie not yet reaped has ended too).
bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// A large page costs the engine one load and is shown whole. Asked for again and left for another page
// before it is shown, it goes with its renderer: the next page is drawn by a fresh one at once, never
// after the large page, and the renderer that was busy with the large page ends.
TEST(WebBrowser2, ALargePageLoadsOnceAndGoesWithItsRendererWhenLeftBeforeItIsShown)
{
    QTemporaryDir dir;
    const QString large = WriteFile(dir, "large.eml", TableMessage(20000));
    const QString green = WriteFile(dir, "green.eml",
        "Content-Type: text/html\r\n\r\n<body style=\"margin:0;background:#00ff00\">green</body>\r\n");
    CWebBrowser2 browser;
    browser.resize(640, 400);
    browser.SetVisible(true);
    UncoverWatch watch(browser);
    int loads = 0;
    QObject::connect(browser.View(), &QWebEngineView::loadFinished, [&] { ++loads; });

    browser.Navigate2(large);
    ASSERT_TRUE(WaitFor([&] { return !browser.Covered(); }, 60000));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(PlainText(browser).contains(QLatin1String("Item number 19999")));

    ASSERT_TRUE(NavigateAndWait(browser, green));
    browser.Navigate2(large);
    ASSERT_TRUE(WaitFor([&] { return !browser.Rendering(); }, 20000)); // the engine has it
    const qint64 busy = browser.View()->page()->renderProcessPid();
    ASSERT_GT(busy, 0);
    watch.shown.clear();
    browser.Navigate2(green);
    ASSERT_TRUE(WaitFor([&] { return !browser.Covered() && !browser.Busy(); }, 30000));
    ASSERT_EQ(watch.shown.size(), 1);
    EXPECT_TRUE(watch.shown[0] == 0x00ff00 || watch.shown[0] == 0xffffff) << std::hex << watch.shown[0];
    EXPECT_EQ(PlainText(browser).trimmed(), QStringLiteral("green"));
    EXPECT_NE(browser.View()->page()->renderProcessPid(), busy);
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(busy); }, 10000));
}

TEST(WebBrowser2, PageFileIsShownAsItIsWithItsLoadsRefused)
{
    Listener net;
    QTemporaryDir dir;
    WriteFile(dir, "secret.png", "not for the page");
    const QString path = WriteFile(dir, "Page.HTML",
        "<html><body><p>Page text</p><img src=\"" + net.Url("/c.png") + "\">"
        "<img src=\"secret.png\"><img src=\"file://" + dir.path().toUtf8() + "/secret.png\">"
        "<script>document.body.textContent='SCRIPT RAN'</script></body></html>");

    CWebBrowser2 browser;
    browser.resize(640, 480);
    browser.show();
    ASSERT_TRUE(NavigateAndWait(browser, path));
    const QString text = PlainText(browser);
    EXPECT_TRUE(text.contains(QLatin1String("Page text")));
    EXPECT_FALSE(text.contains(QLatin1String("SCRIPT RAN")));
    Pause(500);
    EXPECT_EQ(net.Connections(), 0);
}

// A clicked link never changes the pane; http, https and mailto links go to the desktop's own
// programs (here a catcher), every other scheme nowhere. The hovered address is told to the owner.
TEST(WebBrowser2, ClickedLinkOpensOutsideThePaneOnlyForWebAndMail)
{
    testsupport::UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "mailto", "ftp", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "links.eml",
        "From: a@example.org\nSubject: links\nContent-Type: text/html\n\n<html><body style=\"margin:0\">"
        "<a href=\"https://example.com/elsewhere\" style=\"display:block;height:100px\">web</a>"
        "<a href=\"mailto:bob@example.net\" style=\"display:block;height:100px\">mail</a>"
        "<a href=\"ftp://example.com/file\" style=\"display:block;height:100px\">ftp</a>"
        "<a href=\"http://example.com/new\" target=\"_blank\" style=\"display:block;height:100px\">new</a>"
        "<a href=\"https://shop.example.com/item?id=42&amp;ref=mail\" style=\"display:block;height:100px\">shop</a>"
        "<a href=\"https://example.com/list?a=1&b=2#top\" style=\"display:block;height:100px\">raw</a>"
        "</body></html>");

    CWebBrowser2 browser;
    browser.resize(640, 700);
    browser.show();
    ASSERT_TRUE(NavigateAndWait(browser, path));
    const QUrl shown = browser.View()->url();
    QWidget* target = browser.View()->focusProxy();
    ASSERT_NE(target, nullptr);
    QString hovered;
    QObject::connect(&browser, &CWebBrowser2::linkHovered, [&](const QString& url) { hovered = url; });

    const struct { int y; const char* link; bool opens; } links[] = {
        {50, "https://example.com/elsewhere", true},
        {150, "mailto:bob@example.net", true},
        {250, "ftp://example.com/file", false},
        {350, "http://example.com/new", true},
        {450, "https://shop.example.com/item?id=42&ref=mail", true},
        {550, "https://example.com/list?a=1&b=2#top", true},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.link);
        const QPoint at(50, link.y);
        catcher.urls.clear();
        ASSERT_TRUE(WaitFor([&] {
            SendMouse(target, QEvent::MouseMove, at, Qt::NoButton);
            return hovered == QLatin1String(link.link);
        }, 10000)) << hovered.toStdString();
        SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        if (link.opens) {
            EXPECT_TRUE(WaitFor([&] { return !catcher.urls.isEmpty(); }, 10000));
            EXPECT_EQ(catcher.urls.value(0), QUrl(QLatin1String(link.link)));
        } else {
            Pause(1000);
            EXPECT_TRUE(catcher.urls.isEmpty());
        }
        EXPECT_EQ(browser.View()->url(), shown);
    }
    EXPECT_EQ(catcher.urls.size(), 1) << "each click opens its link once";
    // Leaving the pane ends the hint.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(browser.View(), &leave);
    EXPECT_TRUE(hovered.isEmpty());
    EXPECT_EQ(browser.View()->contextMenuPolicy(), Qt::NoContextMenu);
    for (const char* scheme : {"http", "https", "mailto", "ftp", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

TEST(WebBrowser2, OnlyWebAndMailLinksOpenOutside)
{
    for (const char* url : {"http://a.example/", "HTTPS://a.example/x", "mailto:b@example.net"})
        EXPECT_TRUE(OpensOutsideThePane(QUrl(QLatin1String(url)))) << url;
    for (const char* url : {"ftp://a.example/", "file:///etc/passwd", "javascript:alert(1)", "tabrixview:3",
                            "data:text/html,x", "", "news:comp.lang", "tel:123"})
        EXPECT_FALSE(OpensOutsideThePane(QUrl(QLatin1String(url)))) << url;
}
