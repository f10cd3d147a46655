#include "mail/MessageRenderer.h"
#include "mail/MimeSupport.h"
#include "support/ScanComparison.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

struct CharsetCase
{
    const char* charset;
    QByteArray bytes;
    QString text;
};

// Declared charsets, clean and faulty, whether read directly or through the system's converters.
TEST(DecodeText, DeclaredCharsetsCleanAndFaulty)
{
    const CharsetCase cases[] = {
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", QStringLiteral(u"\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"windows-1251", "\xCF\xF0\xE8", QStringLiteral(u"\u041f\u0440\u0438")},
        {"ISO-2022-JP", "\x1b$B$3$s$K$A$O\x1b(B!", QStringLiteral(u"\u3053\u3093\u306b\u3061\u306f!")},
        {"shift_jis", "a\x82\xa0", QStringLiteral(u"a\u3042")},
        {"gb18030", "\x90\x30\x81\x30", QStringLiteral(u"\U00010000")},   // beyond the basic plane
        {"euc-jp", QByteArray("\xa4\xa2\xff\xa4\xa2", 5), QStringLiteral(u"\u3042\ufffd\u3042")},
        {"euc-jp", QByteArray("\xa4\xa2\xa4", 3), QStringLiteral(u"\u3042\ufffd")},   // cut short
        {"koi8-r", QByteArray("\xF0\xD2\xC9").repeated(20000), QStringLiteral(u"\u041f\u0440\u0438").repeated(20000)},
        // Single-byte charsets read through a table: a byte the charset leaves undefined reads
        // as U+FFFD, as the converter reads it.
        {"windows-1253", "a\xaa" "b", QStringLiteral(u"a\ufffdb")},
        {"iso-8859-7", "\xe1\xe2", QStringLiteral(u"\u03b1\u03b2")},
        // ISO-2022-JP read directly, and its odd cases left to the converter: the Roman set, a
        // line break inside the two-byte set, a pair cut short, an 8-bit byte.
        {"ISO-2022-JP", "\x1b(J\x5c\x7e\x1b(B\x5c", QStringLiteral(u"\u00a5\u203e\\")},
        {"ISO-2022-JP", "\x1b$B$3\n$s\x1b(B", QStringLiteral(u"\u3053\n\u3093")},
        {"ISO-2022-JP", "\x1b$B$3$", QStringLiteral(u"\u3053\ufffd")},
        {"ISO-2022-JP", "a\xe9" "b", QStringLiteral(u"a\ufffdb")},
        // Each label read as its senders' common superset.
        {"iso-8859-1", "5\x80 \x93quoted\x94", QStringLiteral(u"5\u20ac \u201cquoted\u201d")},
        {"Latin1", "\x81\x9f", QStringLiteral(u"\u0081\u0178")},
        {"euc-kr", "\x8c\x63", QStringLiteral(u"\ub620")},
        {"ks_c_5601-1987", "\x8c\x63\xff", QStringLiteral(u"\ub620\ufffd")},
        {"Shift_JIS", "\x87\x40\x87\x41\x87\x42\xed\x40", QStringLiteral(u"\u2460\u2461\u2462\u7e8a")},
        {"iso-2022-jp", "\x1b$B\x2d\x62\x2d\x21\x1b(B", QStringLiteral(u"\u2116\u2460")},
        {"iso-2022-jp", "\x1b$B\x29\x21\x1b(B", QStringLiteral(u"\ufffd")},   // a pair no table defines
        {"gb2312", "\xe9\x46\x81\x47", QStringLiteral(u"\u9555\u4e1f")},
        {"GBK", "\x81\x30\x81\x30", QStringLiteral(u"\u0080")},
        {"tis-620", "\x80\x85\xa1", QStringLiteral(u"\u20ac\u2026\u0e01")},
        {"iso-8859-11", "\x80\x85", QStringLiteral(u"\u20ac\u2026")},
        {"iso-8859-9", "\x80\xd0", QStringLiteral(u"\u20ac\u011e")},
        {"x-mac-cyrillic", "\x8f\xf0\xe8\xe2\xe5\xf2\xff", QStringLiteral(u"\u041f\u0440\u0438\u0432\u0435\u0442\u20ac")},
        {"macintosh", "\x80\xdb", QStringLiteral(u"\u00c4\u20ac")},
        {"x-no-such-charset", "caf\xc3\xa9", QStringLiteral(u"caf\u00e9")},
        {"x-no-such-charset", "caf\xe9", QStringLiteral(u"caf\u00e9")},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(mime::DecodeText(c.bytes.constData(), c.bytes.size(), c.charset), c.text)
            << c.charset << " " << c.bytes.toHex().constData();
}

QByteArray QEncoded(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes)
        out += QByteArray("=") + QByteArray(1, c).toHex().toUpper();
    return out;
}

// A message holding `bytes` in `label` in each place text is read from: an address name and the
// Subject in encoded words, the body, an attachment name in RFC 2231 form and one in an encoded word.
QByteArray MessageIn(const char* label, const QByteArray& bytes)
{
    const QByteArray cs(label);
    return "From: =?" + cs + "?B?" + bytes.toBase64() + "?= <a@example.com>\r\n"
           "Subject: =?" + cs + "?Q?" + QEncoded(bytes) + "?=\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=" + cs + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           + bytes + "\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment;\r\n filename*0*=" + cs + "''" + bytes.toPercentEncoding()
           + ";\r\n filename*1=.txt\r\n\r\nx\r\n"
           "--b\r\nContent-Type: application/octet-stream; name=\"=?" + cs + "?B?" + bytes.toBase64() + "?=.bin\"\r\n"
           "Content-Disposition: attachment\r\n\r\ny\r\n--b--\r\n";
}

// Every reader of a message (the full parse, the quick scan, the page) reads each charset's
// shapes as mail readers do, and all of them read the same text.
TEST(DecodeText, CharsetsReadAlikeThroughEveryReader)
{
    const CharsetCase cases[] = {
        {"iso-8859-1", "5\x80 \x93quoted\x94", QStringLiteral(u"5\u20ac \u201cquoted\u201d")},
        {"euc-kr", "\x8c\x63", QStringLiteral(u"\ub620")},
        {"ks_c_5601-1987", "\x8c\x63", QStringLiteral(u"\ub620")},
        {"shift_jis", "\x87\x40\x87\x41\x87\x42", QStringLiteral(u"\u2460\u2461\u2462")},
        {"iso-2022-jp", "\x1b$B\x2d\x62\x1b(B", QStringLiteral(u"\u2116")},
        {"gb2312", "\xe9\x46\x81\x47", QStringLiteral(u"\u9555\u4e1f")},
        {"tis-620", "\x80\x85", QStringLiteral(u"\u20ac\u2026")},
        {"iso-8859-11", "\x80\x85", QStringLiteral(u"\u20ac\u2026")},
        {"x-mac-cyrillic", "\x8f\xf0\xe8\xe2\xe5\xf2", QStringLiteral(u"\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"euc-kr", "a\xff", QStringLiteral(u"a\ufffd")},   // undefined: never dropped
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.bytes.toHex().toStdString());
        const QByteArray message = MessageIn(c.charset, c.bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(message) == message.size());
        file.close();
        testsupport::Reading expected;
        expected.from = c.text + QStringLiteral(" <a@example.com>");
        expected.subject = c.text;
        expected.text = c.text;
        expected.attachmentNames = QStringList{c.text + QStringLiteral(".txt"), c.text + QStringLiteral(".bin")};
        const IMessage full = LoadMessageFromFile(path);
        ASSERT_TRUE(full);
        testsupport::Reading parsed = testsupport::FullReading(full);
        parsed.text = parsed.text.trimmed();
        mime::MessageScan scan;
        ASSERT_TRUE(scan.ScanFile(path));
        testsupport::Reading scanned = testsupport::ScannedReading(scan);
        scanned.text = scanned.text.trimmed();
        for (const testsupport::Reading* r : {&parsed, &scanned}) {
            EXPECT_EQ(testsupport::Spelled(r->from), testsupport::Spelled(expected.from));
            EXPECT_EQ(testsupport::Spelled(r->subject), testsupport::Spelled(expected.subject));
            EXPECT_EQ(testsupport::Spelled(r->text), testsupport::Spelled(expected.text));
            EXPECT_EQ(r->attachmentNames, expected.attachmentNames);
        }
        EXPECT_TRUE(QString::fromUtf8(RenderMessageHtml(message)).contains(c.text));
    }
}

// Our quoted-printable decoder against the library's, over short texts dense in escapes, soft
// breaks, bad escapes and escapes cut off by the end.
TEST(DecodeQuotedPrintable, ReadsAsTheLibrarysDecoder)
{
    std::mt19937 rng(20221214);
    const char alphabet[] = "==\r\n\n aF3zg9\xe9";
    for (int round = 0; round < 50000; ++round) {
        std::string in;
        for (int n = int(rng() % 24); n > 0; --n)
            in += alphabet[rng() % (sizeof alphabet - 1)];
        std::string expected(in.size() + 4, '\0');
        int state = 0;
        guint32 save = 0;
        expected.resize(g_mime_encoding_quoted_decode_step(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                                           reinterpret_cast<unsigned char*>(expected.data()), &state, &save));
        std::string ours(in.size(), '\0');
        ours.resize(mime::DecodeQuotedPrintable(in.data(), in.size(), ours.data()));
        ASSERT_EQ(ours, expected) << QByteArray::fromStdString(in).toHex().constData();
    }
}

// ISO-2022-JP read directly against the system's converter, over texts that switch sets often.
TEST(DecodeText, Iso2022JpReadsAsTheConverter)
{
    std::mt19937 rng(20221214);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray in;
        for (int n = int(rng() % 12); n > 0; --n) {
            switch (rng() % 7) {
            case 0: in += "\x1b(B"; break;
            case 1: in += "\x1b(J"; break;
            case 2: in += (rng() % 2) ? "\x1b$B" : "\x1b$@"; break;
            case 3: in += char(0x21 + rng() % 94); in += char(0x21 + rng() % 94); break;
            case 4: in += "\r\n"; break;
            case 5: in += char(rng() % 0x80); break;
            default: in += (rng() % 2) ? "\\" : "~"; break;
            }
        }
        gsize written = 0;
        gchar* converted = g_convert(in.constData(), in.size(), "UTF-8", "ISO-2022-JP", nullptr, &written, nullptr);
        if (!converted)
            continue;   // faulty text: the converter's own reading, tested above
        ++compared;
        EXPECT_EQ(mime::DecodeText(in.constData(), in.size(), "iso-2022-jp"), QString::fromUtf8(converted, qsizetype(written)))
            << in.toHex().constData();
        g_free(converted);
    }
    EXPECT_GT(compared, 10000);
}

} // namespace
