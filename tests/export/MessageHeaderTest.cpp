/*
 * Unit tests for CStoreExporter::ReadMessageHeader that feed it hand-built property lists and
 * check the MessageHeaderFields it fills. Each test adds entries to a CPropList by id, type and
 * raw value bytes, calls Read, and compares the resulting strings, numbers and body file paths.
 * Text values go in as UTF-16 through Utf16. Body properties are expected back as files inside the
 * temporary work folder set in SetUp, and FileBytes reads them for comparison. The fixture gives
 * each test a fresh folder, exporter and property list, and the case loops clear the list between
 * cases.
 */
#include "export/StoreExporter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray Utf16(const QString& text)
{
    // Raw UTF-16 code units in host byte order, two bytes per QChar, so "ab" becomes 4 bytes.
    // Every PT_UNICODE entry is built this way, and UTF-16 body files are compared against it.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields a marker instead of empty bytes, so a missing body file
    // never matches an expected empty or short value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The compressed form of "{\rtf1\ansi\ansicpg1252\pard hello world}\r\n".
const QByteArray kCompressedRtf = QByteArray::fromHex("2d0000002b0000004c5a4675f1c5c7a703000a0072637067313235423"
                                                      "20af32068656c090020627705b06c647d0a800fa0");

class MessageHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        // The trailing slash matters because body files are expected under this path plus '/',
        // which the text body test checks.
        m_exporter.SetWorkFolder(m_work.path() + QLatin1Char('/'));
    }
    void AddText(quint16 id, const QString& text) { m_props.AddEntry(id, PT_UNICODE, Utf16(text)); }
    // Fields start default-constructed and ReadMessageHeader fills only what it finds, so members
    // it leaves alone keep their defaults; the kindWord check depends on that.
    MessageHeaderFields Read()
    {
        MessageHeaderFields fields;
        m_exporter.ReadMessageHeader(m_props, fields);
        return fields;
    }

    QTemporaryDir m_work;
    CStoreExporter m_exporter;
    CPropList m_props;
};

} // namespace

TEST_F(MessageHeaderTest, HeaderFieldsAndItemHeader)
{
    AddText(0x0037, QStringLiteral("\u0001\u0005Re: Budget"));
    AddText(0x0E04, QStringLiteral("Ann; Bob"));
    AddText(0x0E03, QStringLiteral("Carl"));
    AddText(0x0E02, QStringLiteral("Dora"));
    AddText(0x007D, QStringLiteral("Received: by mx\r\nSubject: x\r\n"));
    AddText(0x001A, QStringLiteral("IPM.Note"));
    const qint64 filetime = 133000000000000000LL; // 2022-06-17
    // The FILETIME goes in as 8 bytes, least significant first: byte 0 is filetime & 0xFF and byte
    // 7 is filetime >> 56. deliveryTime must come back as the same 64-bit number.
    QByteArray time(8, '\0');
    for (int i = 0; i < 8; ++i)
        time[i] = char((filetime >> (8 * i)) & 0xFF);
    m_props.AddEntry(0x0E06, PT_SYSTIME, time);
    // A 4-byte little-endian PT_LONG: bytes 11 00 00 00 read back as messageFlags 0x11.
    m_props.AddEntry(0x0E07, PT_LONG, QByteArray("\x11\x00\x00\x00", 4));

    const MessageHeaderFields f = Read();
    EXPECT_EQ(f.subject, QStringLiteral("Re: Budget"));
    EXPECT_EQ(f.itemHeader.subject, QStringLiteral("Re: Budget"));
    EXPECT_EQ(f.to, QStringLiteral("Ann; Bob"));
    EXPECT_EQ(f.cc, QStringLiteral("Carl"));
    EXPECT_EQ(f.bcc, QStringLiteral("Dora"));
    EXPECT_EQ(f.transportHeaders, QStringLiteral("Received: by mx\r\nSubject: x\r\n"));
    EXPECT_EQ(f.itemHeader.deliveryTime, filetime);
    EXPECT_EQ(f.itemHeader.messageClass, QStringLiteral("IPM.Note"));
    EXPECT_EQ(f.itemHeader.messageFlags, 0x11);
    // Only non-emptiness is checked, so this test does not pin the text format of the delivery
    // time.
    EXPECT_FALSE(f.deliveryTimeText.isEmpty());
    EXPECT_EQ(f.itemHeader.kindWord, QStringLiteral("EMAIL")); // left as the caller set it
    // No body property was added, so no body file is written and the UTF-16 flag stays false.
    EXPECT_TRUE(f.textBodyFile.isEmpty());
    EXPECT_FALSE(f.textBodyIsUtf16);
    EXPECT_TRUE(f.htmlBodyFile.isEmpty());
    EXPECT_TRUE(f.rtfBodyFile.isEmpty());
}

TEST_F(MessageHeaderTest, SenderRule)
{
    const QString x500 = QStringLiteral("/O=EXAMPLE/OU=FIRST/CN=RECIPIENTS/CN=ANN");
    // Each case gives the sender name, the sender address, the 0x8235 value, optional transport
    // headers and the expected from string. An address with '@' gives name<address> with no space.
    // An X.500 address defers first to a 0x8235 value whose '@' is not the first character, then
    // to a From line in the headers with its quotes dropped, then to the name alone.
    const struct {
        const char* name;
        QString senderName;
        QString address;
        QString alternative; // 0x8235
        QString expected;
        QString headers = QString();
    } cases[] = {
        {"X.500 address, sender from the transport headers", QStringLiteral("Ann Lee"), x500, QString(),
         QStringLiteral("Ann Q. Lee <ann.lee@example.org>"),
         QStringLiteral("Received: by mx\r\nFrom: \"Ann Q. Lee\" <ann.lee@example.org>\r\nSubject: x\r\n\r\n")},
        {"X.500 address, headers without a sender", QStringLiteral("Ann Lee"), x500, QString(),
         QStringLiteral("Ann Lee"), QStringLiteral("Received: by mx\r\nSubject: x\r\n\r\n")},
        {"X.500 address, headers lose to an internet address beside it", QStringLiteral("Ann Lee"), x500,
         QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com"),
         QStringLiteral("From: Other <other@example.org>\r\n\r\n")},
        {"name and internet address", QStringLiteral("Ann Lee"), QStringLiteral("ann@example.com"), QString(),
         QStringLiteral("Ann Lee<ann@example.com>")},
        {"name alone", QStringLiteral("Ann Lee"), QString(), QString(), QStringLiteral("Ann Lee")},
        {"X.500 address, internet address beside it", QStringLiteral("Ann Lee"), x500,
         QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com")},
        {"X.500 address, '@' only first", QStringLiteral("Ann Lee"), x500, QStringLiteral("@example.com"),
         QStringLiteral("Ann Lee")},
        {"X.500 address, nothing beside it", QStringLiteral("Ann Lee"), x500, QString(), QStringLiteral("Ann Lee")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is reused across cases, so it is cleared first to keep one case's properties
        // out of the next.
        m_props.Clear();
        AddText(0x0C1A, c.senderName);
        // Empty strings are not added at all, so these cases test absent properties, not empty
        // ones.
        if (!c.address.isEmpty())
            AddText(0x0C1F, c.address);
        if (!c.alternative.isEmpty())
            AddText(0x8235, c.alternative);
        if (!c.headers.isEmpty())
            AddText(0x007D, c.headers);
        EXPECT_EQ(Read().from, c.expected);
    }
}

TEST_F(MessageHeaderTest, TextBodyIsTheBodyPropertyWhenThereIsOne)
{
    const QString body = QStringLiteral("the body");
    const QString longer = QString(60, QLatin1Char('x'));
    enum Expect { Body, Other, None };
    // Each case sets a type for 0x1000, 0x0002 and 0x6619, or leaves one out. 0x1000 holds the
    // 8-character body and the other two hold 60 characters, so length never decides the pick. A
    // text 0x1000 wins; otherwise a text candidate is taken; binary values never are.
    const struct {
        const char* name;
        std::optional<quint16> type1000;
        std::optional<quint16> type0002;
        std::optional<quint16> type6619;
        Expect expect;
    } cases[] = {
        {"0x1000 wins over a longer candidate", PT_UNICODE, std::nullopt, PT_UNICODE, Body},
        {"0x1000 in 8-bit text", PT_STRING8, PT_UNICODE, std::nullopt, Body},
        {"a text candidate when 0x1000 is absent", std::nullopt, std::nullopt, PT_UNICODE, Other},
        {"binary candidates are not bodies", std::nullopt, PT_BINARY, PT_BINARY, None},
        {"a non-text 0x1000 is not a body", PT_BINARY, std::nullopt, std::nullopt, None},
        {"no candidate at all", std::nullopt, std::nullopt, std::nullopt, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_props.Clear();
        auto add = [&](quint16 id, std::optional<quint16> type, const QString& text) {
            if (!type)
                return;
            // PT_UNICODE values are stored as UTF-16 and any other type as Latin-1 bytes, so an
            // 8-bit 0x1000 gives an 8-bit body file.
            m_props.AddEntry(id, *type, *type == PT_UNICODE ? Utf16(text) : text.toLatin1());
        };
        add(0x1000, c.type1000, body);
        add(0x0002, c.type0002, longer);
        add(0x6619, c.type6619, longer);
        const MessageHeaderFields f = Read();
        switch (c.expect) {
        case Body:
            ASSERT_FALSE(f.textBodyFile.isEmpty());
            // Every Body case sets type1000, so it holds a value here; the flag and the file bytes
            // follow its type.
            EXPECT_EQ(f.textBodyIsUtf16, *c.type1000 == PT_UNICODE);
            EXPECT_EQ(FileBytes(f.textBodyFile), f.textBodyIsUtf16 ? Utf16(body) : body.toLatin1());
            break;
        case Other:
            ASSERT_FALSE(f.textBodyFile.isEmpty());
            // The only Other case has 0x6619 as PT_UNICODE, so the body is the 60 'x' characters
            // in UTF-16.
            EXPECT_TRUE(f.textBodyIsUtf16);
            EXPECT_EQ(FileBytes(f.textBodyFile), Utf16(longer));
            break;
        case None:
            EXPECT_TRUE(f.textBodyFile.isEmpty());
            EXPECT_FALSE(f.textBodyIsUtf16);
            break;
        }
        // Whatever body file was written must lie inside the work folder.
        if (!f.textBodyFile.isEmpty()) {
            EXPECT_TRUE(f.textBodyFile.startsWith(m_work.path() + QLatin1Char('/')));
        }
    }
}

TEST_F(MessageHeaderTest, HtmlAndRtfBodies)
{
    const QByteArray html = "<html><body>Hi</body></html>";
    // The HTML body is a binary value and must come back byte for byte. The RTF value is
    // compressed and must come back decompressed, in a file ending .Rtf.
    m_props.AddEntry(0x1013, PT_BINARY, html);
    m_props.AddEntry(0x1009, PT_BINARY, kCompressedRtf);
    MessageHeaderFields f = Read();
    EXPECT_EQ(FileBytes(f.htmlBodyFile), html);
    ASSERT_FALSE(f.rtfBodyFile.isEmpty());
    EXPECT_TRUE(f.rtfBodyFile.endsWith(QStringLiteral(".Rtf")));
    EXPECT_EQ(FileBytes(f.rtfBodyFile), QByteArray("{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"));

    // An RTF value that cannot be decompressed, or is not binary, leaves no RTF body.
    for (quint16 type : {PT_BINARY, PT_UNICODE}) {
        m_props.Clear();
        QByteArray damaged = kCompressedRtf;
        // Overwriting this one byte near the start is enough to make decompression fail.
        damaged[8] = 0;
        // For PT_UNICODE the intact bytes are used, so only the wrong type can reject the value.
        m_props.AddEntry(0x1009, type, type == PT_BINARY ? damaged : kCompressedRtf);
        f = Read();
        EXPECT_TRUE(f.rtfBodyFile.isEmpty());
    }
}
