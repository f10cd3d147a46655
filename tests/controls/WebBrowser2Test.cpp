// The preview browser on the real web engine: what it shows, and that nothing leaves the pane.
#include "controls/WebBrowser2.h"
#include "support/WebWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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
    WaitFor([&] { return finished > 0; }, 60000);
    QObject::disconnect(connection);
    return finished > 0 && ok;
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

TEST(WebBrowser2, ClickedLinkIsNotFollowedInsideThePane)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "links.html",
        "<html><body style=\"margin:0\"><a href=\"https://example.com/elsewhere\" "
        "style=\"display:block;width:100%;height:400px\">Go elsewhere</a></body></html>");

    CWebBrowser2 browser;
    browser.resize(640, 480);
    browser.show();
    ASSERT_TRUE(NavigateAndWait(browser, path));
    const QUrl shown = browser.View()->url();
    QWidget* target = browser.View()->focusProxy();
    ASSERT_NE(target, nullptr);

    // The hover proves the mouse reaches the page; the click must then change nothing.
    QString hovered;
    QObject::connect(browser.View()->page(), &QWebEnginePage::linkHovered,
        [&](const QString& url) { hovered = url; });
    const QPoint at(50, 50);
    ASSERT_TRUE(WaitFor([&] {
        SendMouse(target, QEvent::MouseMove, at, Qt::NoButton);
        return !hovered.isEmpty();
    }, 10000));
    EXPECT_EQ(hovered, QStringLiteral("https://example.com/elsewhere"));
    SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    Pause(1000);
    EXPECT_EQ(browser.View()->url(), shown);
    EXPECT_EQ(PlainText(browser).trimmed(), QStringLiteral("Go elsewhere"));
    EXPECT_EQ(browser.View()->contextMenuPolicy(), Qt::NoContextMenu);
}
