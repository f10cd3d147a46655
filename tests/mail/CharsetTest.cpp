#include "mail/MimeSupport.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {

struct CharsetCase
{
    const char* charset;
    QByteArray bytes;
    QString text;
};

// Declared charsets that go through the system's converters, clean and faulty.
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
        {"x-no-such-charset", "caf\xc3\xa9", QStringLiteral(u"caf\u00e9")},
        {"x-no-such-charset", "caf\xe9", QStringLiteral(u"caf\u00e9")},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(mime::DecodeText(c.bytes.constData(), c.bytes.size(), c.charset), c.text)
            << c.charset << " " << c.bytes.toHex().constData();
}

} // namespace
