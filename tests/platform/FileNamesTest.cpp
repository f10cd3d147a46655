#include "platform/FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, EveryByteStringComesBackAsItWas)
{
    const QByteArray cases[] = {
        "plain.eml",
        "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x98\x80.eml", // valid UTF-8, up to four bytes
        "latin1-\xe9t\xe9.eml",
        "bad-\xff\xfe\x80.eml",
        "surrogate-\xed\xa0\x80-in-utf8",  // an encoded surrogate is no valid UTF-8
        "overlong-\xc0\xaf-and-\xe0\x80\xaf",
        "cut-\xe6\x97",                    // a sequence cut off by the end
        "above-\xf4\x90\x80\x80",          // beyond U+10FFFF
        "\x80",
    };
    for (const QByteArray& bytes : cases) {
        const QString name = DecodeFileName(bytes);
        EXPECT_EQ(EncodeFileName(name), bytes) << bytes.toHex().constData();
        // The user sees a name that is not UTF-8 with replacement characters, a valid one as it is.
        const bool valid = QString::fromUtf8(bytes).toUtf8() == bytes;
        EXPECT_EQ(DisplayFileName(name).contains(QChar(0xFFFD)), !valid) << bytes.toHex().constData();
        if (valid)
            EXPECT_EQ(name, QString::fromUtf8(bytes));
    }
    EXPECT_EQ(DecodeFileName("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(DisplayFileName(DecodeFileName("latin1-\xe9t\xe9.eml")), QStringLiteral("latin1-\ufffdt\ufffd.eml"));
    // A real character above the basic plane keeps its low surrogate.
    EXPECT_EQ(DisplayFileName(DecodeFileName("\xf4\x8f\xb2\x80")), QString::fromUtf8("\xf4\x8f\xb2\x80"));
}
