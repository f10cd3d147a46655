// The message renderer: which body it picks, how it decodes it, and that the page it writes is inert.
#include "mail/MessageReading.h"
#include "mail/MessageRenderer.h"
#include "mail/RenderHtmlSanitizer.h"
#include "platform/FileNames.h"
#include "support/Fixtures.h"
#include "support/HostileFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Reads a fixture from tests/controls/data under the source directory. A failed open is recorded
// as a test failure that names the file.
QByteArray Data(const char* name)
{
    QFile file(testsupport::SourceDir() + QStringLiteral("/tests/controls/data/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QString Render(const char* name)
{
    // Renders the fixture's raw bytes and decodes the page as UTF-8, since the page declares that
    // charset.
    return QString::fromUtf8(RenderMessageHtml(Data(name)));
}

// Every URL-like value left in the page that is not data: or a plain link.
QStringList LoadingUrls(const QString& page)
{
    // The first pattern finds double-quoted loading or link attributes and skips values that begin
    // with data:. href is included here, so callers that allow links filter the result, as
    // ShowsEveryInlinePartInOrder does.
    QStringList found;
    static const QRegularExpression attr(
        QStringLiteral("\\s(src|background|poster|data|srcset|href|xlink:href)=\"([^\"]*)\""));
    for (auto it = attr.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).startsWith(QLatin1String("data:")))
            continue;
        // The whole match begins with the whitespace before the attribute name, and the filter
        // pattern "^ (src|...)=" relies on that.
        found << m.captured(0);
    }
    // CSS url(...) whose target, after an optional quote (including &quot; from escaped style
    // attributes), does not start with data:. The possessive \s*+ and ?+ give nothing back.
    // Otherwise, for "url( data:x)", \s* could match nothing, the lookahead would see " data:",
    // and the harmless reference would be reported.
    static const QRegularExpression css(QStringLiteral("url\\(\\s*+(?:\"|'|&quot;)?+(?!data:)[^)]*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = css.globalMatch(page); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

// The message written to a file of its own in `dir`.
QString WriteMessage(const QTemporaryDir& dir, const QByteArray& message)
{
    // Every case reuses the same name m.eml, and Truncate replaces the previous message. The QFile
    // closes when it goes out of scope, so the bytes are written before the path is used.
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(message);
    return path;
}

// Each text is searched from the end of the previous match, which checks both order and
// non-overlap. A missing text does not move the start, so the texts after it are still checked,
// and the failure message prints the page's first 4000 characters.
void ExpectInOrder(const QString& page, const QStringList& texts)
{
    qsizetype at = 0;
    for (const QString& expected : texts) {
        const qsizetype found = page.indexOf(expected, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << expected.toStdString() << "\n"
                            << page.left(4000).toStdString();
        if (found >= 0)
            at = found + expected.size();
    }
}

// Returns the text between the first "<body>" and the first "</body>", where 6 is the length of
// "<body>". For "<body>x</body>", start is 0 and end is 7, giving mid(6, 1) = "x". The result is
// empty if either tag is missing.
QString BodyOf(const QString& page)
{
    const qsizetype start = page.indexOf(QLatin1String("<body>"));
    const qsizetype end = page.indexOf(QLatin1String("</body>"));
    return start < 0 || end < 0 ? QString() : page.mid(start + 6, end - start - 6);
}

} // namespace

TEST(MessageRenderer, InlinesCidPartsAsDataUrls)
{
    // cid: references become data URLs, both in a src attribute and in a CSS url(&quot;...) inside
    // an escaped style attribute.
    const QString page = Render("related_cid.eml");
    EXPECT_TRUE(page.contains(QLatin1String("See the logo:")));
    EXPECT_TRUE(page.contains(QLatin1String(
        "src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk")));
    EXPECT_TRUE(page.contains(QLatin1String("url(&quot;data:image/gif;base64,R0lGODlh")));
    EXPECT_FALSE(page.contains(QLatin1String("cid:")));
}

TEST(MessageRenderer, ResolvesContentLocationAgainstTheDocumentsLocation)
{
    const QString page = Render("saved_page.mht");
    EXPECT_TRUE(page.contains(QLatin1String("Saved news")));
    // The relative and the absolute reference both become the part; the style sheet is inlined.
    EXPECT_EQ(page.count(QLatin1String("data:image/gif;base64,R0lGODlh")), 3);
    EXPECT_TRUE(page.contains(QLatin1String("color: #123456")));
    EXPECT_TRUE(LoadingUrls(page).isEmpty()) << LoadingUrls(page).join(u'\n').toStdString();
}

TEST(MessageRenderer, HostileHtmlComesOutInert)
{
    const QString page = Render("hostile.eml");
    EXPECT_TRUE(page.contains(QLatin1String("Visible text")));
    EXPECT_TRUE(page.contains(QLatin1String("styled")));
    EXPECT_FALSE(page.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(page.contains(QLatin1String("SCRIPTED")));
    EXPECT_FALSE(page.contains(QLatin1String("alert(")));
    EXPECT_FALSE(page.contains(QLatin1String("javascript"), Qt::CaseInsensitive));
    // No event-handler attribute (whitespace, "on", a word, "=") survives anywhere on the page.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\son\\w+="))));
    EXPECT_FALSE(page.contains(QLatin1String("remote.invalid")))
        << page.toStdString();
    EXPECT_FALSE(page.contains(QLatin1String("<iframe")));
    EXPECT_FALSE(page.contains(QLatin1String("<base")));
    EXPECT_FALSE(page.contains(QLatin1String("refresh")));
    // A harmless link stays (the pane never follows it); the page forbids every load but data:.
    EXPECT_TRUE(page.contains(QLatin1String("href=\"https://example.com/ok\"")));
    EXPECT_TRUE(page.contains(QLatin1String("default-src 'none'; img-src data:")));
}

TEST(MessageRenderer, PrefersTheHtmlAlternativeAndSkipsAttachedPages)
{
    const QString page = Render("alternative.eml");
    // The HTML alternative is shown, decoded so that the u-umlaut appears as a character.
    EXPECT_TRUE(page.contains(QStringLiteral("<b>HTML version</b> \u00fcber")));
    EXPECT_FALSE(page.contains(QLatin1String("Plain version")));
    EXPECT_FALSE(page.contains(QLatin1String("Attached page")));
}

TEST(MessageRenderer, PlainBodyIsDecodedEscapedAndWrapped)
{
    const QString page = Render("plain_latin1_qp.eml");
    // The plain body is HTML-escaped (<, >, & and the double quote become entities) and wrapped in
    // a pre element that wraps long lines.
    EXPECT_TRUE(page.startsWith(QLatin1String("<!DOCTYPE html><html><head><meta charset=\"utf-8\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("Caf\u00e9 &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quotes&quot; \u20acuro")));
    EXPECT_TRUE(page.contains(QLatin1String("and on and on and on and on and on and on and on and on and on and on and never stops.")));
    EXPECT_TRUE(page.contains(QLatin1String("<pre style=\"white-space: pre-wrap;")));
    EXPECT_FALSE(page.contains(QLatin1String("<b>")));
}

TEST(MessageRenderer, HtmlWithoutCharsetParameterUsesItsMetaCharset)
{
    const QString page = Render("html_meta_charset.eml");
    EXPECT_TRUE(page.contains(QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")));
    // Only our own declaration remains: the page is UTF-8 now.
    EXPECT_EQ(page.count(QLatin1String("charset")), 1);
}

TEST(MessageRenderer, MessageWithoutBodyGivesTheEmptyPage)
{
    // Empty input, a missing file and a directory all give exactly the empty page, and that page
    // has an empty body.
    EXPECT_EQ(RenderMessageHtml(Data("no_body.eml")), EmptyMessagePage());
    EXPECT_EQ(RenderMessageHtml(QByteArray()), EmptyMessagePage());
    EXPECT_EQ(BodyOf(QString::fromUtf8(EmptyMessagePage())), QString());
    EXPECT_EQ(RenderMessageFile(QStringLiteral("/nonexistent/file.eml")), EmptyMessagePage());
    EXPECT_EQ(RenderMessageFile(QDir::tempPath()), EmptyMessagePage());
}

TEST(MessageRenderer, DeliveryReportWithoutTextShowsItsStatusAndTheReturnedMessage)
{
    // A report with no text part shows its delivery-status text, with the returned message after
    // it.
    const QString page = QString::fromUtf8(RenderMessageHtml(
        "MIME-Version: 1.0\nContent-Type: multipart/report; report-type=delivery-status; boundary=B\n\n"
        "--B\nContent-Type: message/delivery-status\n\nAction: failed\nStatus: 5.1.1\n"
        "--B\nContent-Type: message/rfc822\n\nSubject: original\n\nOriginal text\n--B--\n"));
    const qsizetype status = page.indexOf(QLatin1String("Status: 5.1.1"));
    EXPECT_GE(status, 0);
    EXPECT_GT(page.indexOf(QLatin1String("Original text")), status);
}

// The page shows the part the summary reads as the HTML body, else its text body.
TEST(MessageRenderer, ShowsThePartTheSummaryReadsAsItsBody)
{
    const QByteArray head = "From: a@example.org\nSubject: s\nMIME-Version: 1.0\n";
    const QByteArray messages[] = {
        head + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nplain first\n--m\n"
               "Content-Type: text/html\n\n<p>html second</p>\n--m--\n",
        head + "Content-Type: multipart/related; type=\"text/html\"; boundary=r\n\n--r\nContent-Type: image/png\n"
               "Content-ID: <p@x>\n\npng\n--r\nContent-Type: text/html\n\n<p>the root</p>\n--r--\n",
        head + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain; name=notes.txt\n\nnamed file\n"
               "--m\nContent-Type: text/plain\n\nthe body\n--m--\n",
        "\xef\xbb\xbf" + head + "Content-Type: text/html\n\n<p>after a mark</p>\n",
        head + "Content-Type: application-x-gzip; charset=utf-8\nContent-Disposition: inline\n\ntyped as text\n",
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QByteArray& message : messages) {
        SCOPED_TRACE(message.toStdString());
        const QString path = WriteMessage(dir, message);
        EmlSummary summary;
        ReadEmlSummary(path, summary);
        const QString page = QString::fromUtf8(RenderMessageFile(path));
        // The expectation comes from ReadEmlSummary, so the renderer and the summary must agree on
        // which part is the body. The cases are an HTML part after a text part in a mixed, a
        // related with an HTML root that is not first, a named text part next to an unnamed one, a
        // byte-order mark before the headers, and an odd type with a charset shown inline.
        const QString expected = summary.HTMLBody.isEmpty() ? summary.TextBody.trimmed() : summary.HTMLBody.trimmed();
        // An empty expectation would make contains() pass trivially, so the test stops if the
        // summary found no body.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(page.contains(expected)) << page.toStdString();
    }
}

namespace {

const QByteArray kHead = "From: Sender <s@example.org>\nTo: r@example.org\nSubject: case\nMIME-Version: 1.0\n";
// Base64 bodies for image parts. The tests look only for their leading characters after
// data:image/... on the page.
const QByteArray kPng = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
const QByteArray kGif = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

// A message nested `depth` multiparts deep around one text, with a text of its own at the top.
QByteArray Nested(int depth)
{
    // The top-level multipart starts with its own text part and then opens the nested chain as its
    // second part.
    QByteArray m = kHead + "Content-Type: multipart/mixed; boundary=\"top\"\n\n--top\nContent-Type: text/plain\n\n"
                           "Text at the top\n--top\n";
    // Each level opens a multipart with boundary nN and starts its first part.
    for (int i = 0; i < depth; ++i)
        m += "Content-Type: multipart/mixed; boundary=\"n" + QByteArray::number(i) + "\"\n\n--n"
            + QByteArray::number(i) + "\n";
    m += "Content-Type: text/plain\n\nText at the bottom\n";
    // Closing delimiters go innermost first, so each boundary closes inside its parent. For depth
    // 2 this gives n0 and n1 opening, the text, "--n1--", "--n0--" and then "--top--".
    for (int i = depth - 1; i >= 0; --i)
        m += "--n" + QByteArray::number(i) + "--\n";
    return m + "--top--\n";
}

// One rendering case; absent texts must not appear anywhere on the page.
struct RenderedCase
{
    const char* what;
    QByteArray message;
    QStringList inOrder;    // on the page, one after the other
    QStringList absent;     // nowhere on the page
    // Compared as a whole with GetAttachmentNames, in order; an empty list means no attachments.
    QStringList names;      // the attachment list
};

// Renders the case's message from a file and from memory alike and checks the page and the names;
// returns the page.
QString ExpectRendered(const QTemporaryDir& dir, const RenderedCase& c)
{
    const QString path = WriteMessage(dir, c.message);
    const QString page = QString::fromUtf8(RenderMessageFile(path));
    // The file path and the in-memory path must produce identical pages.
    EXPECT_EQ(page, QString::fromUtf8(RenderMessageHtml(c.message)));
    ExpectInOrder(page, c.inOrder);
    for (const QString& unwanted : c.absent)
        EXPECT_FALSE(page.contains(unwanted)) << unwanted.left(200).toStdString() << "\n" << page.left(4000).toStdString();
    QStringList names;
    GetAttachmentNames(path, names);
    EXPECT_EQ(names, c.names);
    return page;
}

} // namespace

// What the page shows of each shape a reader meets: every inline part in order, the pictures where
// they stand, attached messages with their header, safe links with their query, and a note wherever
// a limit stopped the page short.
TEST(MessageRenderer, ShowsEveryInlinePartInOrder)
{
    // A horizontal rule separates consecutive shown parts in the expectations.
    const QString rule = QStringLiteral("<hr style=");
    const QString png = QStringLiteral("src=\"data:image/png;base64,iVBORw0KGgo");
    const QString gif = QStringLiteral("src=\"data:image/gif;base64,R0lGODlh");
    // Selected rules from the cases. Query ampersands are escaped, and a raw "&lt" in a URL stays
    // literal as &amp;lt. javascript:, data: and file: links lose their href and keep the bare
    // anchor. A named text part is listed as an attachment and not shown. Digest entries show
    // their headers in bold. The nesting limit lets 100 levels through and stops 300 levels with
    // the 128-level note. Comment markers around a style sheet are removed without escaping its
    // content.
    const RenderedCase cases[] = {
        {"links with a query, escaped and raw; script, data and file links",
         kHead + "Content-Type: text/html\n\n<a href=\"https://shop.example.com/item?id=42&amp;ref=mail\">shop</a>"
                 "<a href='https://example.com/?a=1&b=2'>raw</a><a href=\"https://example.com/?q=x&num=10&lt=2\">kept</a>"
                 "<a href=\"mailto:a@example.org?subject=Hi&amp;body=x\">mail</a>"
                 "<a href=\"javascript:alert(1)&amp;x\">js</a><a href=\"data:text/html,x&y\">data</a>"
                 "<a href=\"file:///etc/passwd?a&amp;b\">file</a>\n",
         {"<a href=\"https://shop.example.com/item?id=42&amp;ref=mail\">shop</a>",
          "<a href=\"https://example.com/?a=1&amp;b=2\">raw</a>",
          "<a href=\"https://example.com/?q=x&amp;num=10&amp;lt=2\">kept</a>",
          "<a href=\"mailto:a@example.org?subject=Hi&amp;body=x\">mail</a>", "<a>js</a>", "<a>data</a>",
          "<a>file</a>"},
         {"javascript", "data:text", "file:"},
         {}},
        {"several inline text parts (a list footer)",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nThe body\n"
                 "--m\nContent-Type: text/plain; charset=us-ascii\nContent-Disposition: inline\n\n-- list footer --\n"
                 "--m\nContent-Type: text/html\n\n<p>An HTML tail</p>\n"
                 "--m\nContent-Type: text/plain; name=notes.txt\n\nA file sent along\n--m--\n",
         {"The body", rule, "-- list footer --", rule, "<p>An HTML tail</p>"},
         {"A file sent along"},
         {"notes.txt"}},
        {"a digest with its table of contents",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\n"
                 "Today's topics: 1. First  2. Second\n--m\nContent-Type: multipart/digest; boundary=d\n\n"
                 "--d\n\nFrom: one@example.org\nSubject: First\n\nThe first message\n"
                 "--d\n\nFrom: two@example.org\nSubject: Second\n\nThe second message\n--d--\n"
                 "--m\nContent-Type: text/plain\n\nEnd of digest\n--m--\n",
         {"Today's topics", rule, "one@example.org", "<b>Subject:</b> First", "The first message", rule,
          "<b>Subject:</b> Second", "The second message", rule, "End of digest"},
         {},
         {}},
        {"a bounce: its text, its status and the returned message",
         kHead + "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n\n"
                 "--r\nContent-Type: text/plain\n\nYour message could not be delivered.\n"
                 "--r\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.org\n\n"
                 "Final-Recipient: rfc822; gone@example.org\nAction: failed\nStatus: 5.1.1\n"
                 "--r\nContent-Type: message/rfc822\n\nFrom: Sender <s@example.org>\nTo: gone@example.org\n"
                 "Date: Tue, 3 Jun 2025 10:00:00 +0200\nSubject: The returned one\n\nWhat was sent\n--r--\n",
         {"could not be delivered", rule, "Status: 5.1.1", rule, "<b>From:</b>", "<b>To:</b> gone@example.org",
          "<b>Date:</b> Tue, 3 Jun 2025 10:00:00 +0200", "<b>Subject:</b> The returned one", "What was sent"},
         {},
         {}},
        {"a receipt: its text, its notification and the returned headers",
         kHead + "Content-Type: multipart/report; report-type=disposition-notification; boundary=r\n\n"
                 "--r\nContent-Type: text/plain\n\nYour message was displayed.\n"
                 "--r\nContent-Type: message/disposition-notification\n\n"
                 "Disposition: manual-action/MDN-sent-manually; displayed\n"
                 "--r\nContent-Type: text/rfc822-headers\n\nSubject: Asked for a receipt\n--r--\n",
         {"was displayed", rule, "Disposition: manual-action", rule, "Subject: Asked for a receipt"},
         {},
         {}},
        {"a message that is all an attached message",
         kHead + "Content-Type: message/rfc822\n\nFrom: Original <o@example.org>\nSubject: Forwarded whole\n"
                 "MIME-Version: 1.0\nContent-Type: text/html\n\n<p>The inner body</p>\n",
         {"<b>From:</b> Original", "<b>Subject:</b> Forwarded whole", "<p>The inner body</p>"},
         {},
         {}},
        {"an inline attached message without a name; a named one is listed",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nSee below\n"
                 "--m\nContent-Type: message/rfc822\nContent-Disposition: inline\n\nSubject: Inner one\n"
                 "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\n"
                 "inner plain\n--a\nContent-Type: text/html\n\n<p>inner html</p>\n--a--\n"
                 "--m\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename=old.eml\n\n"
                 "Subject: Kept as a file\n\nNot on the page\n--m--\n",
         {"See below", rule, "<b>Subject:</b> Inner one", "<p>inner html</p>"},
         {"inner plain", "Kept as a file", "Not on the page"},
         {"old.eml"}},
        {"related pictures under a plain-text root",
         kHead + "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/plain\n\nPictures follow\n"
                 "--r\nContent-Type: image/png\nContent-ID: <p1@x>\nContent-Transfer-Encoding: base64\n\n" + kPng + "\n"
                 "--r\nContent-Type: image/gif; name=second.gif\nContent-Transfer-Encoding: base64\n\n" + kGif + "\n--r--\n",
         {"Pictures follow", rule, png, rule, gif},
         {},
         {}},
        {"pictures in a mixed: inline ones drawn where they stand, a named attachment listed",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nLook:\n"
                 "--m\nContent-Type: image/png\nContent-Disposition: inline; filename=a.png\n"
                 "Content-Transfer-Encoding: base64\n\n" + kPng + "\n"
                 "--m\nContent-Type: text/plain\nContent-Disposition: inline\n\nand after it\n"
                 "--m\nContent-Type: image/gif\nContent-Disposition: attachment; filename=b.gif\n"
                 "Content-Transfer-Encoding: base64\n\n" + kGif + "\n--m--\n",
         {"Look:", rule, png, rule, "and after it"},
         {gif},
         {"a.png", "b.gif"}},
        {"a picture the HTML root does not show is drawn after it",
         kHead + "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                 "<p>Shown: <img src=\"cid:used@x\"></p>\n"
                 "--r\nContent-Type: image/png\nContent-ID: <used@x>\nContent-Transfer-Encoding: base64\n\n" + kPng + "\n"
                 "--r\nContent-Type: image/gif\nContent-ID: <unused@x>\nContent-Transfer-Encoding: base64\n\n" + kGif + "\n--r--\n",
         {"<p>Shown: <img " + png, "</p>", rule, gif},
         {},
         {}},
        {"nested 100 deep", Nested(100), {"Text at the top", rule, "Text at the bottom"}, {"not shown here"}, {}},
        {"nested deeper than the preview follows", Nested(300),
         {"Text at the top", "[The rest of this message is not shown here: the preview follows at most 128 nested"},
         {"Text at the bottom"},
         {}},
        {"a style sheet in a comment",
         kHead + "Content-Type: text/html\n\n<html><head><style type=\"text/css\"><!--\n"
                 "body { font-family: Georgia; background: #ffeedd; }\np { color: #123456; }\n--></style></head>"
                 "<body><p>Styled</p></body></html>\n",
         {"<style type=\"text/css\">", "body { font-family: Georgia; background: #ffeedd; }", "p { color: #123456; }",
          "</style>", "<p>Styled</p>"},
         {"<!--", "-->", "\\3c"},
         {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const RenderedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString page = ExpectRendered(dir, c);
        // Whatever the case, the page carries no script and no src, background or srcset other
        // than data:.
        EXPECT_FALSE(page.contains(QLatin1String("<script"), Qt::CaseInsensitive));
        EXPECT_TRUE(LoadingUrls(page).filter(QRegularExpression(QStringLiteral("^ (src|background|srcset)="))).isEmpty());
    }
}

// A multipart whose parts cannot be told apart shows its body as the text it plainly is, under a
// note, as does a message whose type, of the two it gives, shows nothing.
TEST(MessageRenderer, ABodyWhoseStructureCannotBeReadIsShownAsText)
{
    const QString note = QStringLiteral("[The structure of this message could not be read: its text is shown as it stands.]");
    const QString rule = QStringLiteral("<hr style=");
    // 16 characters repeated 320 × 1024 times is 5 MiB, more than the 4 MB shown cap. The string
    // therefore never appears whole on the page.
    const QString big = QStringLiteral("0123456789abcdef").repeated(320 * 1024);
    // In the two-type cases the later Content-Type is the one taken. text/plain followed by
    // octet-stream falls back to text under the note and lists "Part 1.bin". application/pdf
    // followed by text/plain shows the text without a note. A single octet-stream is only a file,
    // with neither note nor text.
    const RenderedCase cases[] = {
        {"a multipart without a boundary",
         kHead + "Content-Type: multipart/mixed\n\nHello <plain> text\n",
         {note, "<pre", "Hello &lt;plain&gt; text"}, {}, {}},
        {"a boundary whose quote is never closed",
         kHead + "Content-Type: multipart/mixed; boundary=\"abc\n\n--abc\nContent-Type: text/plain\n\nIn a part\n--abc--\n",
         {note, "--abc", "In a part"}, {}, {}},
        {"a boundary cut short",
         kHead + "Content-Type: multipart/mixed; boundary=\"abc\"\n\n--abcdef\nContent-Type: text/plain\n\nIn a part\n--abcdef--\n",
         {note, "--abcdef", "In a part"}, {}, {}},
        {"a boundary that never occurs",
         kHead + "Content-Type: multipart/mixed; boundary=\"zzz\"\n\nBefore\n--abc\nContent-Type: text/plain\n\nIn a part\n--abc--\n",
         {note, "Before", "In a part"}, {}, {}},
        {"a charset on the multipart decodes its body",
         kHead + "Content-Type: multipart/mixed; charset=iso-8859-15\n\nPrice: 5 \xa4\n",
         {note, QString::fromUtf8("Price: 5 \u20ac")}, {}, {}},
        {"a nested multipart without a boundary stands where it is",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nThe body\n"
                 "--m\nContent-Type: multipart/alternative\n\nLost alternative\n--m--\n",
         {"The body", rule, note, "Lost alternative"}, {}, {}},
        {"a body past the cap is cut with its note",
         kHead + "Content-Type: multipart/mixed\n\n" + big.toLatin1() + "\n",
         {note, "0123456789abcdef", "[The rest of this message is not shown here: the preview shows its first 4 MB.]"},
         {big}, {}},
        {"two types, the one taken showing nothing",
         kHead + "Content-Type: text/plain\nContent-Type: application/octet-stream\n\nPlain words\n",
         {note, "Plain words"}, {}, {"Part 1.bin"}},
        {"two types, the one taken showing its text", kHead + "Content-Type: application/pdf\nContent-Type: text/plain\n\nPlain words\n",
         {"Plain words"}, {note}, {}},
        {"one type that shows nothing is a file", kHead + "Content-Type: application/octet-stream\n\nbytes\n",
         {}, {note, "bytes"}, {"Part 1.bin"}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const RenderedCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRendered(dir, c);
    }
}

// Wherever a limit stops the page short, the page shows what came before it and says so.
TEST(MessageRenderer, EveryLimitThatStopsThePageSaysSo)
{
    // 3 MiB plus a newline per part, so two such parts together pass the 4 MB cap. "Second" still
    // fits, and the third part is cut off.
    const QByteArray text = QByteArray(3 * 1024 * 1024, 'a') + "\n";
    QByteArray manyParts = kHead + "Content-Type: multipart/mixed; boundary=m\n\n";
    // 4100 parts, more than the 4000-part cap named in the note.
    for (int i = 0; i < 4100; ++i)
        manyParts += "--m\nContent-Type: text/plain\n\nPart " + QByteArray::number(i) + "\n";
    manyParts += "--m--\n";
    // The gif body is 33 << 20 = 34,603,008 base64 characters, more than the 32 MB the pictures
    // note names. The gif is dropped, while the small png and the text after it still appear.
    const QByteArray pictures = kHead + "Content-Type: multipart/mixed; boundary=m\n\n"
        + "--m\nContent-Type: image/gif\nContent-Transfer-Encoding: base64\n\n" + QByteArray(33 << 20, 'A')
        + "\n--m\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\n" + kPng
        + "\n--m\nContent-Type: text/plain\n\nAfter the pictures\n--m--\n";
    const struct {
        const char* what;
        QByteArray message;
        QStringList inOrder;
        QString absent;
    } cases[] = {
        {"the shown body's cap, over all the parts together",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\n" + text
             + "--m\nContent-Type: text/plain\n\nSecond" + text + "--m\nContent-Type: text/plain\n\nThird part\n--m--\n",
         {"Second", "[The rest of this message is not shown here: the preview shows its first 4 MB.]"},
         "Third part"},
        {"the parse cap",
         kHead + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nBefore\n"
             + "--m\nContent-Type: application/octet-stream; name=big.bin\nContent-Transfer-Encoding: base64\n\n"
             + QByteArray(kMaxRenderedMessageBytes, 'A') + "\n--m\nContent-Type: text/plain\n\nAfter\n--m--\n",
         {"Before", "[The rest of this message is not shown here: the preview reads its first 64 MB.]"},
         "After"},
        {"the parts cap", manyParts,
         {"Part 0", "Part 3998", "[The rest of this message is not shown here: the preview reads its first 4000 parts.]"},
         "Part 4000"},
        {"the pictures' cap", pictures,
         {"data:image/png", "After the pictures",
          "[Some pictures of this message are not shown here: the preview shows at most 32 MB of them.]"},
         "data:image/gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString page = QString::fromUtf8(RenderMessageHtml(c.message));
        ExpectInOrder(page, c.inOrder);
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(page.contains(c.absent));
        }
        // Whichever cap applies, the page stays below 40 MiB.
        EXPECT_LT(page.size(), 40LL * 1024 * 1024);
    }
}

TEST(MessageRenderer, CharsetFallbacks)
{
    struct Case { QByteArray bytes; QByteArray charset; QString text; };
    // Fallbacks: unlabelled bytes that are valid UTF-8 read as UTF-8, a us-ascii label on a high
    // byte reads as Latin, and an unknown charset name still decodes.
    const Case cases[] = {
        {"caf\xc3\xa9", "", QStringLiteral("caf\u00e9")},                 // unlabelled UTF-8
        {"caf\xe9", "us-ascii", QStringLiteral("caf\u00e9")},             // mislabelled Latin
        {"\x80", "iso-8859-1", QStringLiteral("\u20ac")},                 // read as windows-1252
        {"\xcf\xf0", "windows-1251", QStringLiteral("\u041f\u0440")},
        {"\xa4", "ISO-8859-15", QStringLiteral("\u20ac")},
        {"caf\xe9", "x-no-such-charset", QStringLiteral("caf\u00e9")},
        {"\x1b$B$3$s\x1b(B", "iso-2022-jp", QStringLiteral("\u3053\u3093")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCharset(c.bytes, c.charset), c.text) << c.charset.constData();
}

TEST(MessageRenderer, DeepNestingAndHugeInputStayBounded)
{
    QByteArray deep = "From: a@example.com\nMIME-Version: 1.0\n";
    // 20000 nested levels, far past the 128 that are followed. The page must still come out and
    // start with the doctype.
    for (int i = 0; i < 20000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\n\n--b"
            + QByteArray::number(i) + "\n";
    deep += "Content-Type: text/plain\n\ndeep body\n";
    const QByteArray page = RenderMessageHtml(deep);
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));

    // The same part referenced many times stops being inlined once the page is large enough.
    QByteArray many = "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=R\n\n--R\n"
                      "Content-Type: text/html\n\n";
    // 400 references to one part whose decoded body is 1 MiB, or 1,398,104 base64 characters.
    // Inlining every copy would make about 560 MB, so at least 11 copies are inlined and the page
    // stays under 200 MiB.
    for (int i = 0; i < 400; ++i)
        many += "<img src=\"cid:big\">";
    many += "\n--R\nContent-Type: image/png\nContent-ID: <big>\nContent-Transfer-Encoding: base64\n\n";
    many += QByteArray(1 << 20, 'A').toBase64() + "\n--R--\n";
    const QByteArray manyPage = RenderMessageHtml(many);
    EXPECT_GT(manyPage.count("data:image/png"), 10);
    EXPECT_LT(manyPage.size(), 200LL * 1024 * 1024);
}

// A body without a charset that is UTF-8 reads as UTF-8 on the page also when the cap cuts one of
// its characters in two, as it reads in the message itself.
TEST(MessageRenderer, BodyCutInsideACharacterReadsInTheWholeBodysCharset)
{
    QByteArray text = "caf\xc3\xa9 \xe2\x82\xac\n";
    // The filler ends at kMaxShownBodyBytes - 1 bytes, so the euro sign's first byte is the last
    // byte inside the cap. The prefix must still decode as UTF-8, the charset of the whole body.
    while (text.size() < kMaxShownBodyBytes - 1)
        text += 'x';
    text += "\xe2\x82\xac and more\n"; // the cap falls after the euro sign's first byte
    for (const char* type : {"text/plain", "text/html"}) {
        const QByteArray message = QByteArray("MIME-Version: 1.0\r\nContent-Type: ") + type
            + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + text.toBase64() + "\r\n";
        const QString page = QString::fromUtf8(RenderMessageHtml(message));
        EXPECT_TRUE(page.contains(QStringLiteral(u"caf\u00e9 \u20ac"))) << type;
        EXPECT_TRUE(page.contains(QStringLiteral("[The rest of this message is not shown here"))) << type;
    }
}

TEST(MessageRenderer, HugeBodyShowsItsBeginningAndSaysTheRestIsLeftOut)
{
    const QByteArray line = "The quick brown fox jumps over the lazy dog.\r\n";
    QByteArray text;
    // The body runs at least 1 MiB past the shown cap. The page may exceed the cap by no more than
    // 64 KiB of markup and the note.
    while (text.size() < kMaxShownBodyBytes + (1 << 20))
        text += line;
    struct Case {
        const char* type;
        QByteArray body;
    };
    for (const Case& c : {Case{"text/plain", text}, Case{"text/html", "<p>" + text + "</p>"}}) {
        const QByteArray message = QByteArray("MIME-Version: 1.0\r\nContent-Type: ") + c.type
            + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + c.body.toBase64() + "\r\n";
        const QString page = QString::fromUtf8(RenderMessageHtml(message));
        EXPECT_TRUE(page.contains(QStringLiteral("The quick brown fox"))) << c.type;
        EXPECT_TRUE(page.contains(QStringLiteral("[The rest of this message is not shown here"))) << c.type;
        EXPECT_LT(page.size(), kMaxShownBodyBytes + 64 * 1024) << c.type;
    }
    // A body that fits is shown whole, without the note.
    const QString small = QString::fromUtf8(RenderMessageHtml("Content-Type: text/plain\r\n\r\n" + line));
    EXPECT_FALSE(small.contains(QStringLiteral("[The rest")));
}

// A rendering whose page is no longer wanted stops soon after it is told so, and gives nothing; one
// that is asked all along but never told gives the page as ever. The question comes now and then
// through a long body, so the count of questions shows how far the work went.
TEST(MessageRenderer, ARenderingNoLongerWantedStopsSoonAndGivesNothing)
{
    QByteArray rows;
    for (int i = 0; i < 20000; ++i)
        rows += "<tr><td>" + QByteArray::number(i) + "</td></tr>\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = WriteMessage(dir, kHead + "Content-Type: text/html\n\n<table>" + rows + "</table>\n");

    int askedAllAlong = 0;
    // The callback returns true to stop. ++askedAllAlong < 0 stays false, so this rendering runs
    // to the end and must equal one made without a callback.
    EXPECT_EQ(RenderMessageFile(path, [&] { return ++askedAllAlong < 0; }), RenderMessageFile(path));
    int askedUntilTold = 0;
    // This callback starts returning true on its fourth call, and the stopped rendering gives an
    // empty result.
    EXPECT_TRUE(RenderMessageFile(path, [&] { return ++askedUntilTold > 3; }).isEmpty());
    // The question comes more than 20 times over the whole body, yet it was stopped before a
    // quarter of those calls had come.
    EXPECT_GT(askedAllAlong, 20);
    EXPECT_LT(askedUntilTold, askedAllAlong / 4);
}

TEST(MessageRenderer, FileIsOpenedByItsRealBytes)
{
    testsupport::ByteNamedTempDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name contains the byte \xe9, which is not valid UTF-8. It is created with fopen from the
    // raw bytes, so the file exists under exactly those bytes.
    const QByteArray name = QFile::encodeName(dir.path()) + "/latin1-\xe9t\xe9.eml";
    FILE* f = std::fopen(name.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Content-Type: text/plain\r\n\r\nFound by its bytes.\r\n", f);
    std::fclose(f);
    // DecodeFileName turns the raw name into a QString, and RenderMessageFile must reach the same
    // file from it.
    const QString page = QString::fromUtf8(RenderMessageFile(DecodeFileName(name)));
    EXPECT_TRUE(page.contains(QStringLiteral("Found by its bytes."))) << page.toStdString();
}

TEST(HtmlSanitizer, Table)
{
    struct Case { const char* in; const char* out; };
    // Selected rules from the table. Tags are lower-cased and attributes double-quoted. Event
    // attributes go, and so do script URLs hidden by a leading space, an entity or &Tab;.
    // Duplicate src attributes remove both. Comments are dropped. Inside style, every "<" becomes
    // \3c, so a "</style>" inside the sheet cannot close it early. textarea escapes "<". xmp and
    // plaintext become pre. expression( is renamed. A half tag disappears. An unclosed comment in
    // a style swallows the rest.
    const Case cases[] = {
        {"<p>a</p>", "<p>a</p>"},
        {"<P CLASS=x>a</P>", "<p class=\"x\">a</p>"},
        {"<img src=x onerror=alert(1)>", "<img>"},
        {"<a href=\" javascript:x\">l</a>", "<a>l</a>"},
        {"<a href=\"&#106;avascript:x\">l</a>", "<a>l</a>"},
        {"<a href=\"#top\" title='a\"b'>l</a>", "<a href=\"#top\" title=\"a&quot;b\">l</a>"},
        {"<img src=\"data:image/png;base64,AA\">", "<img src=\"data:image/png;base64,AA\">"},
        {"<img src=\"data:text/html,x\">", "<img>"},
        {"a < b", "a &lt; b"},
        {"<!-- <script>x</script> -->t", "t"},
        {"<style>p{color:red}</style>", "<style>p{color:red}</style>"},
        {"<style>a{}\\3c /style><script>x</script></style>", "<style>a{}\\3c /style>"
                                                              "\\3c script>x\\3c /script></style>"},
        {"<style>a{content:'\\3c/style><script>x'}</style>", "<style>a{content:'\\3c /style>\\3c script>x'}</style>"},
        {"<textarea><script>x</script></textarea>", "<textarea>&lt;script>x&lt;/script></textarea>"},
        {"<xmp><b>&amp;</xmp>", "<pre>&lt;b&gt;&amp;amp;</pre>"},
        {"<div style=\"x:expression(alert(1))\">", "<div style=\"x:x-expression(alert(1))\">"},
        {"<p", ""},
        {"<b>unclosed", "<b>unclosed"},
        {"<img src=\"a\" src=\"data:image/gif,x\">", "<img>"},
        {"<svg><a xlink:href=\"javascript:x\">y</a></svg>", "<svg><a>y</a></svg>"},
        {"<math><maction actiontype=\"statusline\">z</maction></math>",
         "<math><maction actiontype=\"statusline\">z</maction></math>"},
        {"<plaintext><b>", "<pre>&lt;b&gt;</pre>"},
        {"<a href=\"?a=1&b=2&amp;c&lt;\">l</a>", "<a href=\"?a=1&amp;b=2&amp;c&lt;\">l</a>"},
        {"<a href=\"java&Tab;script:x?a&amp;b\">l</a>", "<a>l</a>"},
        {"<style><!--\np{color:red}\n--></style>", "<style> \np{color:red}\n </style>"},
        {"<style>a{b:c<!--}</style>", "<style>a{b:c\\3c !--}</style>"},
        {"<style><!--</style><script>x</script>", "<style> </style>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeMessageHtml(QString::fromUtf8(c.in), nullptr).html, QString::fromUtf8(c.out))
            << c.in;
}

TEST(HtmlSanitizer, KeepsTheLeadingDoctypeOnly)
{
    const SanitizedHtml a = SanitizeMessageHtml(
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<p>x"), nullptr);
    // Only a doctype at the very start is split off and returned, and the html keeps the newline
    // that followed it.
    EXPECT_EQ(a.doctype, QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"));
    EXPECT_EQ(a.html, QStringLiteral("\n<p>x"));
    // A doctype after other content is not taken as the page's doctype.
    EXPECT_TRUE(SanitizeMessageHtml(QStringLiteral("<p>x<!DOCTYPE html>"), nullptr).doctype.isEmpty());
}

TEST(MessageRenderer, EveryPublicFixtureRendersWithoutCrashing)
{
    REQUIRE_SHARED_FIXTURES();
    int rendered = 0;
    QDirIterator it(testsupport::FixturesDir() + QStringLiteral("/eml"), QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString page = QString::fromUtf8(RenderMessageFile(path));
        // Every fixture page declares utf-8 and carries no script element.
        EXPECT_TRUE(page.contains(QLatin1String("<meta charset=\"utf-8\">"))) << path.toStdString();
        EXPECT_FALSE(page.contains(QLatin1String("<script"), Qt::CaseInsensitive)) << path.toStdString();
        ++rendered;
    }
    // More than 50 files must be found, so an empty or misplaced fixture directory does not pass
    // silently.
    EXPECT_GT(rendered, 50);
}
