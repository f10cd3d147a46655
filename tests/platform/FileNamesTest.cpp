#include "platform/FileNames.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        if (valid) {
            EXPECT_EQ(name, QString::fromUtf8(bytes));
        }
    }
    EXPECT_EQ(DecodeFileName("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(DisplayFileName(DecodeFileName("latin1-\xe9t\xe9.eml")), QStringLiteral("latin1-\ufffdt\ufffd.eml"));
    // A real character above the basic plane keeps its low surrogate.
    EXPECT_EQ(DisplayFileName(DecodeFileName("\xf4\x8f\xb2\x80")), QString::fromUtf8("\xf4\x8f\xb2\x80"));
}

// Only a regular file opens, by its real name's bytes; a FIFO named like one never blocks the opener.
TEST(FileNames, OnlyARegularFileOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    const QString file = base + DecodeFileName("latin1-\xe9t\xe9.eml");
    FILE* f = ::fopen(EncodeFileName(file).constData(), "w");
    ASSERT_NE(f, nullptr);
    ::fputs("Subject: x\n\nbody\n", f);
    ::fclose(f);
    ASSERT_EQ(::mkfifo(EncodeFileName(base + QStringLiteral("fifo.eml")).constData(), 0600), 0);

    struct stat st {};
    const int fd = OpenRegularFile(file, st);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(st.st_size, 17);
    ::close(fd);
    for (const QString& other : {base + QStringLiteral("fifo.eml"), dir.path(), base + QStringLiteral("missing.eml")})
        EXPECT_EQ(OpenRegularFile(other, st), -1) << other.toStdString();
    // Qt removes the folder by names it reads as UTF-8: a name of other bytes goes by its own.
    ::unlink(EncodeFileName(file).constData());
}
