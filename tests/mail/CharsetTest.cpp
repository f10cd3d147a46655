/*
 * Checks how text in declared or undeclared charsets is decoded: mime::DecodeText on raw bytes,
 * mime::DecodeHtml on HTML bodies, and mime::DecodeQuotedPrintable measured against the GMime
 * decoder. Most tests write a message to one temporary file and read it back through several
 * readers: the full parse (LoadMessageFromFile), the quick scan (mime::MessageScan), the page
 * (RenderMessageHtml), and in the byte-order-mark test also the list row and the preview card.
 * Each reader must produce the same text. Each test builds its messages from the helpers defined
 * before it, and each file is rewritten with Truncate before it is read again.
 */
#include "frame/MessageRowReader.h"
#include "frame/PreviewSelection.h"
#include "mail/Charsets.h"
#include "mail/MessageRenderer.h"
#include "mail/MimeSupport.h"
#include "support/ScanComparison.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <time.h>

namespace {

// One decoding case. A null charset means no label is declared.
struct CharsetCase
{
    const char* charset;
    QByteArray bytes;
    QString text;
};

// Declared charsets, clean and faulty, whether read directly or through the system's converters.
TEST(DecodeText, DeclaredCharsetsCleanAndFaulty)
{
    // The explicit-length QByteArray form is used where the bytes hold a NUL, because the plain
    // const char* constructor stops at the first NUL. An unknown label gives the same text for
    // both its spellings, one the multi-byte form and one the single-byte form. The long repeated
    // row checks that length alone changes nothing: 20000 copies in, 20000 copies out.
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
        // as U+FFFD.
        {"windows-1253", "a\xaa" "b", QStringLiteral(u"a\ufffdb")},
        {"iso-8859-7", "\xe1\xe2", QStringLiteral(u"\u03b1\u03b2")},
        // ISO-2022-JP's sets: the Roman set, katakana, a pair cut short.
        {"ISO-2022-JP", "\x1b(J\x5c\x7e\x1b(B\x5c", QStringLiteral(u"\u00a5\u203e\\")},
        {"ISO-2022-JP", "\x1b(I\x21\x5f\x1b(B", QStringLiteral(u"\uff61\uff9f")},
        {"ISO-2022-JP", "\x1b$B$3$", QStringLiteral(u"\u3053\ufffd")},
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
        // UTF-16 as the Standard reads it: a byte-order mark decides, a byte left over or a lone
        // surrogate reads as U+FFFD.
        {"utf-16", "\xfe\xff\x04\x1f", QStringLiteral(u"\u041f")},
        {"utf-16be", "\xff\xfe\x1f\x04", QStringLiteral(u"\u041f")},
        {"utf-16le", "\x1f\x04\x40", QStringLiteral(u"\u041f\ufffd")},
        {"utf-16le", QByteArray("\x3d\xd8\x00\xde\x00\xd8\x61\x00", 8), QStringLiteral(u"\U0001F600\ufffda")},
        // Valid UTF-8 holding a NUL is UTF-8 still.
        {nullptr, QByteArray("a\0caf\xc3\xa9", 7), QStringLiteral(u"a") + QChar(0) + QStringLiteral(u"caf\u00e9")},
        {"us-ascii", QByteArray("a\0caf\xc3\xa9", 7), QStringLiteral(u"a") + QChar(0) + QStringLiteral(u"caf\u00e9")},
        {"x-no-such-charset", QByteArray("\0\xc3\xa9", 3), QChar(0) + QStringLiteral(u"\u00e9")},
        {nullptr, QByteArray("a\0caf\xe9", 6), QStringLiteral(u"a") + QChar(0) + QStringLiteral(u"caf\u00e9")},
    };
    // On failure the message prints the label, or "(none)", and the bytes in hex, since the bytes
    // are not printable as they stand.
    for (const CharsetCase& c : cases)
        EXPECT_EQ(mime::DecodeText(c.bytes.constData(), c.bytes.size(), c.charset), c.text)
            << (c.charset ? c.charset : "(none)") << " " << c.bytes.toHex().constData();
}

// Q-encodes by escaping every byte, letters included, as '=' and two upper-case hex digits. For
// example, "a" becomes "=61". No byte is left bare, so no choice of which bytes Q form allows is
// needed.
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
    // The From name is in B form and the Subject in Q form, and the body is 8bit under the charset
    // parameter. The first attachment's filename is split into RFC 2231 segments: segment 0
    // carries the charset and percent-encoded bytes, and segment 1 appends a plain ".txt". The
    // second attachment's quoted name is an encoded word followed by ".bin". So the expected names
    // are the text plus ".txt" and the text plus ".bin".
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
    // A subset of the labels above, each in a form every reader must share. The last row requires
    // a byte the charset leaves undefined to come out as U+FFFD in every reader rather than vanish
    // from one of them.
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
        // The write is checked whole, and close flushes the file before any reader opens the path.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(message) == message.size());
        file.close();
        // The expected reading is assembled from the case's text alone, so both parsed readings
        // are held to one target rather than only to each other.
        testsupport::Reading expected;
        expected.from = c.text + QStringLiteral(" <a@example.com>");
        expected.subject = c.text;
        expected.text = c.text;
        expected.attachmentNames = QStringList{c.text + QStringLiteral(".txt"), c.text + QStringLiteral(".bin")};
        const IMessage full = LoadMessageFromFile(path);
        ASSERT_TRUE(full);
        testsupport::Reading parsed = testsupport::FullReading(full);
        // The body ends in a CRLF before the next delimiter, so trailing line ends are trimmed
        // from both readings' text before they are compared.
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
        // The page is only required to contain the text somewhere, since the rendered page wraps
        // it in markup.
        EXPECT_TRUE(QString::fromUtf8(RenderMessageHtml(message)).contains(c.text));
    }
}

// The Encoding Standard's table of labels, each encoding with a text in it. The charsets the
// Standard would show as one U+FFFD are read where the system can decode them, else as undeclared.
struct EncodingCase
{
    // ForEachLabel splits this on single blanks, so an extra blank between labels would yield an
    // empty label.
    const char* labels;   // separated by blanks
    QByteArray bytes;
    QString text;
};

// The expected text for the many Cyrillic rows below, kept in one constant so they cannot drift
// apart.
const QString kPrivet = QStringLiteral(u"\u041f\u0440\u0438\u0432\u0435\u0442");

// Each row gives every label of one encoding, a sample in that encoding, and the text it must read
// as. The iso-8859-1, latin1 and us-ascii labels share a row with windows-1252, so all of them
// decode alike. "hz-gb-2312 replacement" follows the undeclared rule, so its sample reads as it
// would with no label. Under x-user-defined, bytes from 0x80 map to U+F780 onward: 0x80 gives
// U+F780 and 0xFF gives U+F7FF.
const EncodingCase kEncodingTable[] = {
    {"unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8", "caf\xc3\xa9", QStringLiteral(u"caf\u00e9")},
    {"866 cp866 csibm866 ibm866", "\x8f\xe0\xa8\xa2\xa5\xe2", kPrivet},
    {"csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2", "\xa3\xf3" "d\xbc",
     QStringLiteral(u"\u0141\u00f3d\u017a")},
    {"csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3", "\xa1\xfd",
     QStringLiteral(u"\u0126\u016d")},
    {"csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4", "\xa7\xbd",
     QStringLiteral(u"\u00a7\u014a")},
    {"csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988",
     "\xbf\xe0\xd8\xd2\xd5\xe2", kPrivet},
    {"arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 "
     "iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987",
     "\xc7\xe4", QStringLiteral(u"\u0627\u0644")},
    {"csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 "
     "sun_eu_greek",
     "\xe1\xe2\xa4", QStringLiteral(u"\u03b1\u03b2\u20ac")},
    {"csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual",
     "\xf9\xec\xe5\xed", QStringLiteral(u"\u05e9\u05dc\u05d5\u05dd")},
    {"csiso88598i iso-8859-8-i logical", "\xf9\xec\xe5\xed", QStringLiteral(u"\u05e9\u05dc\u05d5\u05dd")},
    {"csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6", "\xa1\xbf", QStringLiteral(u"\u0104\u014b")},
    {"iso-8859-13 iso8859-13 iso885913", "\xe0\xf0", QStringLiteral(u"\u0105\u0161")},
    {"iso-8859-14 iso8859-14 iso885914", "\xa1\xfe", QStringLiteral(u"\u1e02\u0177")},
    {"csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9", "\xa4\xbd", QStringLiteral(u"\u20ac\u0153")},
    {"iso-8859-16", "\xaa\xfd", QStringLiteral(u"\u0218\u0119")},
    {"cskoi8r koi koi8 koi8-r koi8_r", "\xf0\xd2\xc9\xd7\xc5\xd4", kPrivet},
    {"koi8-ru koi8-u", "\xa4\xa6\xa7", QStringLiteral(u"\u0454\u0456\u0457")},
    {"csmacintosh mac macintosh x-mac-roman", "\x80\xdb", QStringLiteral(u"\u00c4\u20ac")},
    {"dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874", "\x80\xa1", QStringLiteral(u"\u20ac\u0e01")},
    {"cp1250 windows-1250 x-cp1250", "\x8a\x9a", QStringLiteral(u"\u0160\u0161")},
    {"cp1251 windows-1251 x-cp1251", "\xcf\xf0\xe8\xe2\xe5\xf2", kPrivet},
    {"ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252",
     "\x80\x93x\x94", QStringLiteral(u"\u20ac\u201cx\u201d")},
    {"cp1253 windows-1253 x-cp1253", "\xe1\xe2", QStringLiteral(u"\u03b1\u03b2")},
    {"cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 windows-1254 "
     "x-cp1254",
     "\xd0\xfe", QStringLiteral(u"\u011e\u015f")},
    {"cp1255 windows-1255 x-cp1255", "\xf9\xec\xe5\xed", QStringLiteral(u"\u05e9\u05dc\u05d5\u05dd")},
    {"cp1256 windows-1256 x-cp1256", "\xc7\xe1", QStringLiteral(u"\u0627\u0644")},
    {"cp1257 windows-1257 x-cp1257", "\xe0\xf0", QStringLiteral(u"\u0105\u0161")},
    {"cp1258 windows-1258 x-cp1258", "\xd0\xf0", QStringLiteral(u"\u0110\u0111")},
    {"x-mac-cyrillic x-mac-ukrainian", "\x8f\xf0\xe8\xe2\xe5\xf2\xff", kPrivet + QStringLiteral(u"\u20ac")},
    {"chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk", "\xc4\xe3\xba\xc3",
     QStringLiteral(u"\u4f60\u597d")},
    {"gb18030", "\x90\x30\x81\x30", QStringLiteral(u"\U00010000")},
    {"big5 big5-hkscs cn-big5 csbig5 x-x-big5", "\xa4\xa4\xa4\xe5", QStringLiteral(u"\u4e2d\u6587")},
    {"cseucpkdfmtjapanese euc-jp x-euc-jp", "\xa4\xb3\xa4\xf3", QStringLiteral(u"\u3053\u3093")},
    {"csiso2022jp iso-2022-jp", "\x1b$B$3$s\x1b(B", QStringLiteral(u"\u3053\u3093")},
    {"csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis", "\x82\xb1\x82\xf1",
     QStringLiteral(u"\u3053\u3093")},
    {"cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949",
     "\xbe\xc8\xb3\xe7", QStringLiteral(u"\uc548\ub155")},
    {"csiso2022kr iso-2022-kr", "\x1b$)C\x0e>H\x0f", QStringLiteral(u"\uc548")},
    {"iso-2022-cn iso-2022-cn-ext", "\x1b$)A\x0e" "Dc\x0f", QStringLiteral(u"\u4f60")},
    {"hz-gb-2312 replacement", "caf\xe9", QStringLiteral(u"caf\u00e9")},
    {"unicodefffe utf-16be", "\x04\x1f\x04\x40", QStringLiteral(u"\u041f\u0440")},
    {"csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le", "\x1f\x04\x40\x04", QStringLiteral(u"\u041f\u0440")},
    {"x-user-defined", "a\x80\xff", QStringLiteral(u"a\uf780\uf7ff")},
};

// Calls visit once for every label, passing its row. The whole table is walked in order.
template <typename Visit>
void ForEachLabel(Visit&& visit)
{
    for (const EncodingCase& c : kEncodingTable)
        for (const QByteArray& label : QByteArray(c.labels).split(' '))
            visit(label, c);
}

TEST(DecodeText, EveryLabelOfTheEncodingTable)
{
    int labels = 0;
    ForEachLabel([&](const QByteArray& label, const EncodingCase& c) {
        ++labels;
        // Every label is tried as written, in upper case, and padded with blanks, a tab and CRLF.
        // The lookup must ignore both case and surrounding whitespace.
        for (const QByteArray& spelled : {label, label.toUpper(), " \t" + label + "\r\n "})
            EXPECT_EQ(testsupport::Spelled(mime::DecodeText(c.bytes.constData(), c.bytes.size(), spelled.constData())),
                      testsupport::Spelled(c.text))
                << '"' << spelled.constData() << '"';
    });
    // The total number of labels in the table. The count fails if a row loses a label or gains
    // one, for example through a doubled blank.
    EXPECT_EQ(labels, 228);
}

// A label that is no token (it holds a ':') can stand in a quoted parameter only.
QByteArray BodyMessageIn(const char* label, const QByteArray& bytes)
{
    // The charset parameter is quoted because a label such as "iso_8859-1:1987" holds a ':'.
    return "From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=\"" + QByteArray(label) + "\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           + bytes + "\r\n";
}

// The row and the card (the quick scan and the full parse alike) and the page read every label.
TEST(DecodeText, EveryLabelReadsAlikeThroughEveryReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    ForEachLabel([&](const QByteArray& label, const EncodingCase& c) {
        SCOPED_TRACE(label.toStdString());
        // A label holding ':' cannot go in an encoded word or an RFC 2231 name. For such labels
        // only the body is built and checked.
        const bool inWords = !label.contains(':');
        const QByteArray message = inWords ? MessageIn(label.constData(), c.bytes) : BodyMessageIn(label.constData(), c.bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(message) == message.size());
        file.close();
        const IMessage full = LoadMessageFromFile(path);
        ASSERT_TRUE(full);
        mime::MessageScan scan;
        ASSERT_TRUE(scan.ScanFile(path));
        for (const testsupport::Reading& r : {testsupport::FullReading(full), testsupport::ScannedReading(scan)}) {
            EXPECT_EQ(testsupport::Spelled(r.text.trimmed()), testsupport::Spelled(c.text));
            // For body-only messages the From, Subject and attachment names carry none of the
            // case's text, so they are not compared.
            if (!inWords)
                continue;
            EXPECT_EQ(testsupport::Spelled(r.from), testsupport::Spelled(c.text + QStringLiteral(" <a@example.com>")));
            EXPECT_EQ(testsupport::Spelled(r.subject), testsupport::Spelled(c.text));
            EXPECT_EQ(r.attachmentNames, (QStringList{c.text + QStringLiteral(".txt"), c.text + QStringLiteral(".bin")}));
        }
        EXPECT_TRUE(QString::fromUtf8(RenderMessageHtml(message)).contains(c.text));
    });
}

// One rule for an HTML body, in the page and in both readings of the message: a known declared
// charset, else UTF-8 bytes as UTF-8, else what a <meta> in the head declares, else Windows-1252.
TEST(DecodeHtml, OneRuleForThePageAndTheMessage)
{
    // One HTML case: the description for SCOPED_TRACE, the Content-Type charset (or none), the raw
    // HTML, and a piece of text the decoded result must contain.
    struct HtmlCase
    {
        const char* name;
        const char* charset;   // the Content-Type's, or none
        QByteArray html;
        QString shown;
    };
    // 1200 lines of 16 bytes place the <meta> about 19200 bytes in. The case requires the <meta>
    // search to reach that far into the head.
    const QByteArray longStyle = "<style>" + QByteArray("p { margin: 0 }\n").repeated(1200) + "</style>";
    // The "UTF-8 holding a NUL" HTML is given its full length of 10 bytes: "<p>a" (4), the NUL
    // (1), "caf" (3) and the two UTF-8 bytes (2). In "raw text ends at its own end tag", </STYLE >
    // closes the style despite its case and blank. The <body> after it then ends the head, so the
    // later <meta> is ignored and the Windows-1252 fallback applies.
    const HtmlCase cases[] = {
        {"utf-8 bytes under a meta naming another charset", nullptr,
         "<meta charset=windows-1251><p>caf\xc3\xa9</p>", QStringLiteral(u"caf\u00e9")},
        {"meta behind a long style block", nullptr,
         "<html><head>" + longStyle + "<meta charset=windows-1251></head><body><p>\xcf\xf0\xe8\xe2\xe5\xf2</p>", kPrivet},
        {"comment naming another charset before the meta", nullptr,
         "<!-- <meta charset=koi8-r> charset=koi8-r --><meta charset=windows-1251><p>\xcf\xf0\xe8\xe2\xe5\xf2", kPrivet},
        {"charset= in the title before the meta", nullptr,
         "<title>charset=koi8-r</title><meta http-equiv=Content-Type content='text/html; charset=windows-1251'>"
         "<p>\xcf\xf0\xe8\xe2\xe5\xf2",
         kPrivet},
        {"content without http-equiv declares nothing", nullptr,
         "<meta content=\"text/html; charset=koi8-r\"><p>caf\xe9", QStringLiteral(u"caf\u00e9")},
        {"meta in the body is no declaration of the page", nullptr,
         "<html><head></head><body><meta charset=koi8-r><p>caf\xe9", QStringLiteral(u"caf\u00e9")},
        {"a UTF-16 meta reads as UTF-8", nullptr, "<meta charset=utf-16><p>caf\xc3\xa9 \xff", QStringLiteral(u"caf\u00e9 \ufffd")},
        {"seven-bit text in the meta's charset", nullptr, "<meta charset=iso-2022-jp><p>\x1b$B$3$s\x1b(B",
         QStringLiteral(u"\u3053\u3093")},
        {"a known Content-Type charset wins", "koi8-r", "<meta charset=windows-1251><p>\xf0\xd2\xc9\xd7\xc5\xd4", kPrivet},
        {"an unknown Content-Type charset leaves it to the meta", "x-nothing",
         "<meta charset=windows-1251><p>\xcf\xf0\xe8\xe2\xe5\xf2", kPrivet},
        {"nothing declared", nullptr, "<p>caf\xe9 \x80", QStringLiteral(u"caf\u00e9 \u20ac")},
        {"UTF-8 holding a NUL", nullptr, QByteArray("<p>a\0caf\xc3\xa9", 10), QStringLiteral(u"caf\u00e9")},
        // Only a real <body> start tag ends the head: not one in a comment, in a style block or in
        // an attribute value.
        {"<body> in a comment", nullptr, "<!-- <body> --><meta charset=koi8-r><p>\xe9", QStringLiteral(u"\u0418")},
        {"<body> in a style block", nullptr, "<style>/* <body> */</style><meta charset=koi8-r><p>\xe9",
         QStringLiteral(u"\u0418")},
        {"<body> in an attribute value", nullptr, "<link rel=stylesheet title='<body>'><meta charset=koi8-r><p>\xe9",
         QStringLiteral(u"\u0418")},
        // The content of a script, a title and the like is text, not markup: a <meta> in it declares nothing.
        {"<meta> in a script", nullptr, "<script>document.write('<meta charset=windows-1251>')</script>"
         "<title><meta charset=windows-1251></title><meta charset=koi8-r><p>\xe9",
         QStringLiteral(u"\u0418")},
        {"raw text ends at its own end tag", nullptr, "<style>p {}</STYLE ><body><meta charset=koi8-r><p>\xe9",
         QStringLiteral(u"\u00e9")},
        {"an end tag of another element does not end raw text", nullptr,
         "<script></style><body></script><meta charset=koi8-r><p>\xe9", QStringLiteral(u"\u0418")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The string DecodeHtml returns becomes the expectation for both message readings below.
        // The full parse and the scan are held to this same function, not only to the fixed
        // fragment c.shown.
        const QString decoded = mime::DecodeHtml(c.html.constData(), c.html.size(), c.charset);
        EXPECT_TRUE(decoded.contains(c.shown)) << testsupport::Spelled(decoded.right(40));
        // The charset parameter appears only when the case declares one, so the undeclared cases
        // go through each reader's fallback.
        const QByteArray message = "From: a@example.com\r\nMIME-Version: 1.0\r\nContent-Type: text/html"
                                   + (c.charset ? "; charset=" + QByteArray(c.charset) : QByteArray())
                                   + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + c.html + "\r\n";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(message) == message.size());
        file.close();
        const IMessage full = LoadMessageFromFile(path);
        ASSERT_TRUE(full);
        mime::MessageScan scan;
        ASSERT_TRUE(scan.ScanFile(path));
        // GetHTMLBody and BodyText(true) are both compared after trimming, since the written body
        // ends in a CRLF.
        EXPECT_EQ(testsupport::Spelled(full.GetHTMLBody().trimmed()), testsupport::Spelled(decoded.trimmed()));
        EXPECT_EQ(testsupport::Spelled(scan.BodyText(true).trimmed()), testsupport::Spelled(decoded.trimmed()));
        EXPECT_TRUE(QString::fromUtf8(RenderMessageHtml(message)).contains(c.shown));
    }
}

// CPU time of this thread, to which the machine's other work does not add.
double ThreadSeconds()
{
    // Reads this thread's CPU time as seconds plus nanoseconds.
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The <meta> search costs as much for 160,000 distinct attribute names as for one name repeated as
// often: both heads are of one length and each is read the best of a few times. A search that
// grows with the square of the names is hundreds of times slower than the bound.
TEST(DecodeHtml, ManyAttributeNamesCostAsMuchAsOneRepeated)
{
    // The four letters count in base 26, and 26^4 is 456976, which is more than 160000, so every
    // name is distinct. For example, i = 27 gives "aabb ". Each name plus its blank is 5 bytes,
    // the same as "name ", so both heads come out the same length.
    constexpr int kNames = 160000;
    QByteArray distinct;
    QByteArray repeated;
    for (int i = 0; i < kNames; ++i) {
        const char name[] = {char('a' + i / 17576 % 26), char('a' + i / 676 % 26), char('a' + i / 26 % 26),
                             char('a' + i % 26), ' '};
        // sizeof name is 5: the array is filled from a list of five chars and holds no terminating
        // NUL.
        distinct.append(name, sizeof name);
        repeated.append("name ");
    }
    const auto head = [](const QByteArray& names) {
        return "<html><head><meta " + names + "charset=koi8-r></head><body><p>\xe9";
    };
    // The minimum of three runs is kept, since it is the run least disturbed by anything else.
    // Every run also checks that the charset after all the names was found.
    const auto best = [](const QByteArray& html) {
        double fastest = 1e9;
        for (int run = 0; run < 3; ++run) {
            const double start = ThreadSeconds();
            const QString text = mime::DecodeHtml(html.constData(), html.size(), nullptr);
            fastest = std::min(fastest, ThreadSeconds() - start);
            EXPECT_TRUE(text.endsWith(QChar(0x0418))) << "the charset after the names is read";
        }
        return fastest;
    };
    const QByteArray many = head(distinct);
    const QByteArray one = head(repeated);
    ASSERT_EQ(many.size(), one.size());
    const double manyNames = best(many);
    const double oneName = best(one);
    // The factor of 8 leaves room for cache and allocation effects while failing a cost that grows
    // with the square of the names.
    EXPECT_LT(manyNames, 8 * oneName) << "distinct names " << manyNames << " s, one name " << oneName << " s";
}

// `text` in UTF-8, UTF-16LE or UTF-16BE, after that encoding's byte order mark.
QByteArray WithByteOrderMark(const QString& text, const char* encoding)
{
    // Any encoding other than "utf-8" and "utf-16be" is written as UTF-16LE. Each QChar becomes
    // two bytes in the chosen order, so a character outside the basic plane comes out as its two
    // surrogate code units.
    if (qstrcmp(encoding, "utf-8") == 0)
        return "\xef\xbb\xbf" + text.toUtf8();
    const bool bigEndian = qstrcmp(encoding, "utf-16be") == 0;
    QByteArray out = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A message whose From, To and Subject hold `words` in encoded words, whose attachment name holds
// them in RFC 2231 form, and whose text and HTML bodies are `text` and `html`, all under `label`
// (none: the bodies name no charset and the words us-ascii). Base64 carries UTF-16 whole.
QByteArray MessageUnder(const char* label, const QByteArray& words, const QByteArray& text, const QByteArray& html)
{
    // With no label, the words fall back to us-ascii and the bodies carry no charset parameter, so
    // the undeclared path is taken.
    const QByteArray cs = label ? QByteArray(label) : QByteArray("us-ascii");
    const QByteArray param = label ? "; charset=" + cs : QByteArray();
    // The From and Subject words are in B form and the To words in Q form, so a byte order mark is
    // checked through both encodings of a word. The attachment name uses one unsplit RFC 2231
    // value.
    return "From: =?" + cs + "?B?" + words.toBase64() + "?= <a@example.com>\r\n"
           "To: =?" + cs + "?Q?" + QEncoded(words) + "?= <b@example.com>\r\n"
           "Subject: =?" + cs + "?B?" + words.toBase64() + "?=\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain" + param + "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + text.toBase64() + "\r\n"
           "--b\r\nContent-Type: text/html" + param + "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + html.toBase64() + "\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename*=" + cs + "''" + words.toPercentEncoding() + "\r\n\r\n"
           "x\r\n--b--\r\n";
}

// A byte order mark decides how a body and an encoded word read, over the label and the <meta>,
// and is not shown: in the list row, the card, both readings of the message and the page.
TEST(DecodeText, ByteOrderMarkDecidesInEveryReader)
{
    // A byte-order-mark case. The label and the <meta>, when present, always disagree with the
    // mark or are absent, and the mark must win.
    struct BomCase
    {
        const char* name;
        const char* encoding;   // the mark's
        const char* label;      // none: undeclared
        bool meta;              // the HTML names another charset in a <meta>
    };
    const BomCase cases[] = {
        {"UTF-8 under a label that disagrees", "utf-8", "windows-1252", true},
        {"UTF-8 under its own label", "utf-8", "utf-8", false},
        {"UTF-8 undeclared", "utf-8", nullptr, true},
        {"UTF-16LE under a label that disagrees", "utf-16le", "windows-1252", true},
        {"UTF-16LE undeclared", "utf-16le", nullptr, false},
        {"UTF-16BE under the other byte order", "utf-16be", "utf-16le", false},
        {"UTF-16BE undeclared", "utf-16be", nullptr, true},
    };
    const QString shown = QStringLiteral(u"caf\u00e9 ") + kPrivet;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    for (const BomCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = (c.meta ? QStringLiteral("<html><head><meta charset=koi8-r>") : QStringLiteral("<html><head>"))
                             + QStringLiteral("</head><body><p>") + shown + QStringLiteral("</p></body></html>");
        // The words, the text body and the HTML body all start with the mark. Even the decoded
        // bytes of an encoded word carry it, and it must decide how they read.
        const QByteArray message = MessageUnder(c.label, WithByteOrderMark(shown, c.encoding),
                                                WithByteOrderMark(shown, c.encoding), WithByteOrderMark(html, c.encoding));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(message) == message.size());
        file.close();

        // The list row and the preview card read the same file. Here the attachment name must be
        // the bare text, since this message appends no extension to it.
        const MessageRowFields row = ReadMessageRowFields(path);
        EXPECT_EQ(testsupport::Spelled(row.from), testsupport::Spelled(shown + QStringLiteral(" <a@example.com>")));
        EXPECT_EQ(testsupport::Spelled(row.subject), testsupport::Spelled(shown));
        CPreviewFiles card(dir.path());
        EXPECT_EQ(testsupport::Spelled(card.ReadTo(path)), testsupport::Spelled(shown + QStringLiteral(" <b@example.com>")));
        EXPECT_EQ(card.ReadAttachmentNames(path), QStringList{shown});

        const IMessage full = LoadMessageFromFile(path);
        ASSERT_TRUE(full);
        mime::MessageScan scan;
        ASSERT_TRUE(scan.ScanFile(path));
        for (const testsupport::Reading& r : {testsupport::FullReading(full), testsupport::ScannedReading(scan)}) {
            EXPECT_EQ(testsupport::Spelled(r.subject), testsupport::Spelled(shown));
            EXPECT_EQ(testsupport::Spelled(r.text.trimmed()), testsupport::Spelled(shown));
            EXPECT_EQ(testsupport::Spelled(r.html.trimmed()), testsupport::Spelled(html));
        }
        const QString page = QString::fromUtf8(RenderMessageHtml(message));
        // The text must appear exactly twice, once from each body. A third copy, or a missing one,
        // would show a body rendered twice or lost.
        EXPECT_EQ(page.count(shown), 2) << "the text and the HTML body";
        // No reader may pass U+FEFF through to the page: the mark decides the decoding and is then
        // dropped.
        EXPECT_FALSE(page.contains(QChar(0xfeff)));
    }
}

// Our quoted-printable decoder against the library's, over short texts dense in escapes, soft
// breaks, bad escapes and escapes cut off by the end.
TEST(DecodeQuotedPrintable, ReadsAsTheLibrarysDecoder)
{
    // A fixed seed makes the 50000 inputs the same on every run, so a failure can be repeated.
    std::mt19937 rng(20221214);
    // sizeof alphabet - 1 leaves out the terminating NUL. '=' appears twice so that escapes, and
    // bad or cut-off ones, come up often.
    const char alphabet[] = "==\r\n\n aF3zg9\xe9";
    for (int round = 0; round < 50000; ++round) {
        std::string in;
        // Each input is 0 to 23 bytes long. The empty input checks that both decoders return
        // nothing for nothing.
        for (int n = int(rng() % 24); n > 0; --n)
            in += alphabet[rng() % (sizeof alphabet - 1)];
        // The GMime step starts from a zeroed state and save and is called once over the whole
        // input. Its returned length trims the buffer, which is sized beyond the input. Nothing
        // left pending in state after that call is flushed, so the comparison takes exactly what
        // this one step writes.
        std::string expected(in.size() + 4, '\0');
        int state = 0;
        guint32 save = 0;
        expected.resize(g_mime_encoding_quoted_decode_step(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                                           reinterpret_cast<unsigned char*>(expected.data()), &state, &save));
        // The output is sized to the input, so DecodeQuotedPrintable must never write more bytes
        // than it reads. Its returned length then trims the string.
        std::string ours(in.size(), '\0');
        ours.resize(mime::DecodeQuotedPrintable(in.data(), in.size(), ours.data()));
        // ASSERT stops at the first mismatch and prints the input in hex, since the inputs hold
        // CR, LF and a high byte.
        ASSERT_EQ(ours, expected) << QByteArray::fromStdString(in).toHex().constData();
    }
}

} // namespace
