/*
 * Round-trips texts through CArchive over an in-memory QBuffer and pins the exact bytes written: a
 * fixed three-byte mark, a length in one of three widths, then two bytes per character. Loading
 * must also accept a one-byte-per-character form, and damaged input must throw CArchiveException.
 */
#include "platform/Archive.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray Stored(const QString& text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CArchive archive(&buffer, CArchive::store);
    archive << text;
    return buffer.data();
}

// Also fails the test if bytes are left unread, so a length form that reads too little is caught.
QString Loaded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CArchive archive(&buffer, CArchive::load);
    QString text;
    archive >> text;
    EXPECT_TRUE(buffer.atEnd());
    return text;
}

} // namespace

TEST(Archive, TextsCarryTheUnicodeMarkAndOneOfThreeLengthForms)
{
    EXPECT_EQ(Stored(QString()), QByteArray::fromHex("fffeff00"));
    EXPECT_EQ(Stored(QStringLiteral("A\u00e9")), QByteArray::fromHex("fffeff02" "4100" "e900"));
    struct Case {
        int length;
        QByteArray header;
    };
    // Lengths below 255 fit in the byte after the mark; 255 there escapes to a 16-bit
    // little-endian length (255 is ff00, 0xFFFD is fdff); 0xFFFE escapes again, to 32 bits.
    for (const Case& c : {Case{254, QByteArray::fromHex("fffeff" "fe")},
                          Case{255, QByteArray::fromHex("fffeff" "ff" "ff00")},
                          Case{0xFFFD, QByteArray::fromHex("fffeff" "ff" "fdff")},
                          Case{0xFFFE, QByteArray::fromHex("fffeff" "ff" "ffff" "feff0000")}}) {
        const QString text(c.length, QLatin1Char('x'));
        const QByteArray bytes = Stored(text);
        EXPECT_EQ(bytes.left(c.header.size()), c.header) << c.length;
        EXPECT_EQ(bytes.size(), c.header.size() + 2 * c.length) << c.length;
        EXPECT_EQ(Loaded(bytes), text) << c.length;
    }
}

TEST(Archive, OneBytePerCharacterTextsAreReadToo)
{
    EXPECT_EQ(Loaded(QByteArray::fromHex("03" "616263")), QStringLiteral("abc"));
    EXPECT_EQ(Loaded(QByteArray::fromHex("ff" "0001") + QByteArray(256, 'z')), QString(256, QLatin1Char('z')));
}

TEST(Archive, ADamagedArchiveRaisesInsteadOfReadingOn)
{
    // A length of 5 with one character present, a mark cut short, and a 32-bit length of
    // 0x7FFFFFFF with nothing behind it.
    for (const QByteArray& bytes : {QByteArray::fromHex("fffeff05" "4100"), QByteArray::fromHex("fffe"),
                                    QByteArray::fromHex("fffeffffffff" "ffffff7f")}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        CArchive archive(&buffer, CArchive::load);
        QString text;
        EXPECT_THROW(archive >> text, CArchiveException) << bytes.toHex().constData();
    }
}
