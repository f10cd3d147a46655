#include "mail/MimeSupport.h"

#include <QByteArray>
#include <QString>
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
        {"euc-jp", QByteArray("\xa4\xa2\xa4", 3), QStringLiteral(u"\u3042")},   // cut short
        {"koi8-r", QByteArray("\xF0\xD2\xC9").repeated(20000), QStringLiteral(u"\u041f\u0440\u0438").repeated(20000)},
        // Single-byte charsets read through a table: a byte the charset leaves undefined reads
        // as U+FFFD, as the converter reads it.
        {"windows-1253", "a\xaa" "b", QStringLiteral(u"a\ufffdb")},
        {"iso-8859-7", "\xe1\xe2", QStringLiteral(u"\u03b1\u03b2")},
        // ISO-2022-JP read directly, and its odd cases left to the converter: the Roman set, a
        // line break inside the two-byte set, a pair cut short, an 8-bit byte.
        {"ISO-2022-JP", "\x1b(J\x5c\x7e\x1b(B\x5c", QStringLiteral(u"\u00a5\u203e\\")},
        {"ISO-2022-JP", "\x1b$B$3\n$s\x1b(B", QStringLiteral(u"\u3053\n\u3093")},
        {"ISO-2022-JP", "\x1b$B$3$", QStringLiteral(u"\u3053")},
        {"ISO-2022-JP", "a\xe9" "b", QStringLiteral(u"a\ufffdb")},
        {"x-no-such-charset", "caf\xc3\xa9", QStringLiteral(u"caf\u00e9")},
        {"x-no-such-charset", "caf\xe9", QStringLiteral(u"caf\u00e9")},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(mime::DecodeText(c.bytes.constData(), c.bytes.size(), c.charset), c.text)
            << c.charset << " " << c.bytes.toHex().constData();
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
