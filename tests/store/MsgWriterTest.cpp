// Outlook item files written by the MSG writer, read back by the independent readers msgconvert and olefile.

#include "mail/MessageReading.h"
#include "mail/MimeSupport.h"
#include "store/writer/MsgNameMap.h"
#include "store/writer/MsgWriter.h"
#include "support/MsgReaders.h"
#include "support/TestPattern.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace storewriter;
using testsupport::Pattern;

// Lets gtest print QString values in failure messages as quoted text.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The bytes of the logo.png attachment in the HTML case, given as base64.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
// Serves both as the RTF body written and as the exact bytes the RTF leaf must read back as.
const QByteArray kRtf = "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}} Rtf body of the item, written compressed.\\par }";
// Fixed in UTC; ExpectReadBack compares it after converting to local time.
const QDateTime kSent(QDate(2024, 3, 1), QTime(10, 15, 30), QTimeZone::utc());

// An empty cid leaves contentId empty; only the inline logo gets one.
SAttachment File(const QString& name, const QByteArray& data, const QString& type, const QString& cid = {})
{
    SAttachment a;
    a.filename = name;
    a.data = data;
    a.mimeType = type;
    a.contentId = cid;
    return a;
}

// Sets the sender, send time and four recipients of kinds 1, 1, 2, 3 in that order. ExpectReadBack
// treats those kinds as To, Cc and Bcc, and the layout test checks the same order.
SMessage Addressed(const QString& subject)
{
    SMessage m;
    m.subject = subject;
    m.senderName = QStringLiteral("Alice Example");
    m.senderEmail = QStringLiteral("alice@example.com");
    m.submitTime = kSent;
    m.recipients = {{QStringLiteral("Bob Builder"), QStringLiteral("bob@example.com"), 1},
                    {QStringLiteral("Dan Second"), QStringLiteral("dan@example.com"), 1},
                    {QStringLiteral("Carol Copy"), QStringLiteral("carol@example.com"), 2},
                    {QStringLiteral("Eve Hidden"), QStringLiteral("eve@example.com"), 3}};
    return m;
}

// The inner message gets its own sender, body and a 5000-byte attachment, so the read-back
// recursion has something to check at the second level.
SMessage WithEmbedded()
{
    SMessage m = Addressed(QStringLiteral("Forwarded item"));
    m.body = QStringLiteral("See the attached message.");
    auto inner = std::make_shared<SMessage>(Addressed(QStringLiteral("Inner message")));
    inner->senderName = QStringLiteral("Dave Inner");
    inner->senderEmail = QStringLiteral("dave@example.com");
    inner->body = QStringLiteral("Body of the inner message.");
    inner->attachments.append(File(QStringLiteral("inner.bin"), Pattern(5000, 2), QStringLiteral("application/octet-stream")));
    SAttachment attached;
    attached.embedded = inner;
    m.attachments.append(attached);
    return m;
}

// The name becomes the test's suffix, so gtest requires it to be unique and made only of letters,
// digits and underscores.
struct SCase {
    const char* name;
    std::function<SMessage()> make;
};

// Each case is written, converted by msgconvert and compared field by field; the Empty case writes
// a default SMessage with no field set.
const SCase kCases[] = {
    {"Plain", [] {
         SMessage m = Addressed(QStringLiteral("Quarterly report"));
         m.body = QStringLiteral("Plain body of the report.\r\nSecond line.");
         m.messageId = QStringLiteral("<report-1@example.com>");
         return m;
     }},
    {"HtmlWithInlineImageAndFiles", [] {
         SMessage m = Addressed(QStringLiteral("Pictures and papers"));
         m.body = QStringLiteral("Text form of the page.");
         m.html = QStringLiteral("<html><body><p>Html form</p><img src=\"cid:logo@example\"></body></html>");
         m.attachments = {File(QStringLiteral("logo.png"), kPng, QStringLiteral("image/png"), QStringLiteral("logo@example")),
                          File(QStringLiteral("paper.pdf"), Pattern(20000, 7), QStringLiteral("application/pdf")),
                          File(QStringLiteral("notes.txt"), "first line\r\nsecond line\r\n", QStringLiteral("text/plain"))};
         return m;
     }},
    {"RtfBody", [] {
         SMessage m = Addressed(QStringLiteral("Rich text"));
         m.body = QStringLiteral("Rtf body of the item, written compressed.");
         m.rtf = kRtf;
         return m;
     }},
    // msgconvert turns bodies into mojibake when the header holds non-Latin text, so the two come apart.
    {"NonLatinHeaders", [] {
         SMessage m = Addressed(QStringLiteral("Отчёт за март — 日本語の件名"));
         m.senderName = QStringLiteral("Иван Петров");
         m.recipients[0].name = QStringLiteral("山田太郎");
         m.body = QStringLiteral("Latin body.");
         m.attachments = {File(QStringLiteral("отчёт.txt"), QStringLiteral("Содержимое").toUtf8(), QStringLiteral("text/plain"))};
         return m;
     }},
    {"NonLatinBodies", [] {
         // A Latin subject keeps the header issue noted above out of the body comparison.
         SMessage m = Addressed(QStringLiteral("Latin subject"));
         m.body = QStringLiteral("Привет, мир! こんにちは、世界。");
         m.html = QStringLiteral("<p>Привет — こんにちは</p>");
         return m;
     }},
    {"EmbeddedMessage", WithEmbedded},
    {"Empty", [] { return SMessage(); }},
};

// Turns CRLF into LF and trims outer whitespace, so line endings and a trailing newline added by a
// reader do not count.
QString Normalized(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

// Returns the part's Content-Type header value with its parameters included, which is why callers
// match it with startsWith.
QString ContentType(IBodyPart part)
{
    return part.GetFields().GetItem(QStringLiteral("urn:schemas:mailheader:content-type")).GetValue().toString();
}

/// Every leaf part of a message: its content type, file name and decoded bytes.
struct SLeaf {
    QString type;
    QString name;
    QByteArray bytes;
};
// Walks depth-first in part order and keeps only parts without children. Parts of a message/ type
// get empty bytes, since the attached message is checked by re-parsing instead.
void CollectLeaves(IBodyPart part, QList<SLeaf>& leaves)
{
    IBodyParts children = part.GetBodyParts();
    if (children.GetCount() == 0) {
        const QString type = ContentType(part);
        const bool isMessage = type.startsWith(QStringLiteral("message/"));
        leaves.append({type, part.GetFileName(), isMessage ? QByteArray() : part.GetDecodedContentStream().Read()});
        return;
    }
    // Child indices are 1-based here.
    for (long i = 1; i <= children.GetCount(); ++i)
        CollectLeaves(children.GetItem(i), leaves);
}

/// The first attached message of an internet message, in its own internet form.
QByteArray FirstAttachedMessage(const QByteArray& eml)
{
    // Returns an empty array when the text does not parse or holds no attached message.
    mime::EnsureReady();
    auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(eml.constData(), size_t(eml.size())));
    GObjectRef<GMimeMessage> message = mime::ParseMessage(stream.get());
    if (!message)
        return {};
    QByteArray found;
    // The iterator walks the parts below the top message; the loop stops at the first message part
    // whose text is non-empty.
    GMimePartIter* it = g_mime_part_iter_new(GMIME_OBJECT(message.get()));
    do {
        GMimeObject* part = g_mime_part_iter_get_current(it);
        if (part && GMIME_IS_MESSAGE_PART(part)) {
            // The returned C string is copied into found before g_free releases it.
            char* text = g_mime_object_to_string(GMIME_OBJECT(g_mime_message_part_get_message(GMIME_MESSAGE_PART(part))), nullptr);
            found = text;
            g_free(text);
        }
    } while (found.isEmpty() && g_mime_part_iter_next(it));
    g_mime_part_iter_free(it);
    return found;
}

IMessage LoadEml(const QByteArray& eml, const QString& folder, const QString& name)
{
    // Writes the text to <folder>/<name>.eml and loads that file. EXPECT is used rather than
    // ASSERT because gtest's ASSERT macros work only in functions returning void.
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".eml");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(eml);
    f.close();
    return LoadMessageFromFile(path);
}

/// What msgconvert makes of the file carries the message's fields, bodies and attachments.
void ExpectReadBack(const SMessage& m, const QByteArray& eml, const QString& work, int depth = 0)
{
    // depth keeps each nesting level's file apart: read0, read1, and so on.
    IMessage read = LoadEml(eml, work, QStringLiteral("read%1").arg(depth));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.GetSubject(), m.subject);
    // Sender checks run only when an address was set, and then both the name and the address must
    // appear in From.
    if (!m.senderEmail.isEmpty()) {
        EXPECT_TRUE(read.GetFrom().contains(m.senderEmail)) << read.GetFrom().toStdString();
        EXPECT_TRUE(read.GetFrom().contains(m.senderName)) << read.GetFrom().toStdString();
    }
    for (const SRecipient& r : m.recipients) {
        // msgconvert writes To and Cc; Bcc is checked in the file itself.
        const QString field = r.type == 1 ? read.GetTo() : r.type == 2 ? read.GetCC() : QString();
        if (r.type != 3) {
            EXPECT_TRUE(field.contains(r.email)) << r.email.toStdString() << " in " << field.toStdString();
            EXPECT_TRUE(field.contains(r.name)) << r.name.toStdString() << " in " << field.toStdString();
        }
    }
    if (m.submitTime.isValid()) {
        // Compares as OLE dates within gtest's four-ULP tolerance.
        EXPECT_DOUBLE_EQ(read.GetSentOn(), DateTimeToOleDate(m.submitTime.toLocalTime()));
    }
    // An empty body or HTML must read back empty too.
    EXPECT_EQ(Normalized(read.GetTextBody()), Normalized(m.body));
    EXPECT_EQ(Normalized(read.GetHTMLBody()), Normalized(m.html));

    QList<SLeaf> leaves;
    CollectLeaves(read.GetBodyPart(), leaves);
    // Returns a pointer into leaves, valid while leaves lives; the first match wins.
    const auto leaf = [&](const std::function<bool(const SLeaf&)>& match) -> const SLeaf* {
        for (const SLeaf& l : leaves)
            if (match(l))
                return &l;
        return nullptr;
    };
    // The RTF leaf must decode to exactly the bytes written, so the compressed RTF has to
    // round-trip byte for byte.
    if (!m.rtf.isEmpty()) {
        const SLeaf* rtf = leaf([](const SLeaf& l) { return l.type.startsWith(QStringLiteral("application/rtf")); });
        ASSERT_NE(rtf, nullptr);
        EXPECT_EQ(rtf->bytes, m.rtf);
    }
    for (const SAttachment& a : m.attachments) {
        if (a.embedded) {
            // An embedded message needs a message/rfc822 part. Its own text is then checked one
            // level down; FirstAttachedMessage takes the first such part, which suits one attached
            // message per level.
            ASSERT_NE(leaf([](const SLeaf& l) { return l.type.startsWith(QStringLiteral("message/rfc822")); }), nullptr);
            ExpectReadBack(*a.embedded, FirstAttachedMessage(eml), work, depth + 1);
            continue;
        }
        // Files are found by name. An ASSERT failure here returns from this function and skips the
        // remaining attachments.
        const SLeaf* file = leaf([&](const SLeaf& l) { return l.name == a.filename; });
        ASSERT_NE(file, nullptr) << a.filename.toStdString();
        EXPECT_EQ(file->bytes, a.data) << a.filename.toStdString();
        // A prefix match lets the read type carry parameters such as a charset.
        EXPECT_TRUE(file->type.startsWith(a.mimeType)) << file->type.toStdString();
    }
}

class MsgWriterCase : public testing::TestWithParam<SCase> {};

TEST_P(MsgWriterCase, MsgconvertReadsWhatWasWritten)
{
    // Skips rather than fails when the converter is absent.
    if (!testsupport::HaveMsgconvert())
        GTEST_SKIP() << "msgconvert is not installed";
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("item.msg"));
    const SMessage m = GetParam().make();
    QString error;
    ASSERT_TRUE(WriteMsgFile(path, m, &error)) << error.toStdString();
    QString log;
    const QByteArray eml = testsupport::MsgconvertToEml(path, &log);
    // An empty result means conversion failed, and the converter's log is printed.
    ASSERT_FALSE(eml.isEmpty()) << log.toStdString();
    ExpectReadBack(m, eml, work.path());
    // olefile's strict reading accepts the same file.
    const testsupport::SOleFile ole = testsupport::ReadOleFile(path);
    EXPECT_TRUE(ole.ok) << ole.log.toStdString();
}

// Each case's name gives its instantiated test its name.
INSTANTIATE_TEST_SUITE_P(Messages, MsgWriterCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

// ---- The file's layout, as olefile reads it ----

uint32_t Le32(const QByteArray& b, int at)
{
    // Reads 4 bytes little-endian at `at`; the caller keeps at + 4 within b.
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}

/// Entries of a property stream after its header: tag to (size or inline value) bytes.
QMap<uint32_t, QByteArray> Entries(const QByteArray& stream, int headerSize)
{
    // Reads fixed 16-byte entries after the header: the tag from bytes 0..3, and bytes 8..15 kept
    // as the value. A trailing partial entry is ignored, and a repeated tag keeps the last value.
    // For example, 96 bytes with a 32-byte header give entries at 32, 48, 64 and 80.
    QMap<uint32_t, QByteArray> entries;
    for (int at = headerSize; at + 16 <= stream.size(); at += 16)
        entries.insert(Le32(stream, at), stream.mid(at + 8, 8));
    return entries;
}

QUuid GuidFromLe(const QByteArray& b)
{
    // Uses the usual GUID byte order: the first three fields little-endian, the last eight bytes
    // as stored.
    const auto* u = reinterpret_cast<const uchar*>(b.constData());
    return QUuid(Le32(b, 0), qFromLittleEndian<uint16_t>(u + 4), qFromLittleEndian<uint16_t>(u + 6),
                 u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
}

testsupport::SOleFile WriteAndRead(const SMessage& m, QTemporaryDir& work)
{
    // EXPECT, not ASSERT, since this function returns a value; a failed write is still read, and
    // the caller's ASSERT on ole.ok stops the test.
    const QString path = work.filePath(QStringLiteral("item.msg"));
    QString error;
    EXPECT_TRUE(WriteMsgFile(path, m, &error)) << error.toStdString();
    return testsupport::ReadOleFile(path);
}

// This is a macro because GTEST_SKIP returns from the function it is written in, so it must expand
// inside the test body; do/while(0) makes it a single statement.
#define REQUIRE_OLEFILE()                                                     \
    do {                                                                      \
        if (testsupport::OlefilePython().isEmpty())                           \
            GTEST_SKIP() << "python3-olefile is not installed";               \
    } while (0)

TEST(MsgWriter, StoragesHeadersAndRecipientKinds)
{
    REQUIRE_OLEFILE();
    QTemporaryDir work;
    const testsupport::SOleFile ole = WriteAndRead(WithEmbedded(), work);
    ASSERT_TRUE(ole.ok) << ole.log.toStdString();
    // The class id expected on the root storage, and later on the attached message's storage.
    const QString messageClass = QStringLiteral("00020D0B-0000-0000-C000-000000000046");
    EXPECT_EQ(ole.rootClassId, messageClass);

    // Top level: 32-byte header with 4 recipients and 1 attachment.
    const QByteArray top = ole.streams.value(QStringLiteral("__properties_version1.0"));
    ASSERT_GE(top.size(), 32);
    // The four 32-bit values at 8..20 must show four recipients and one attachment, each twice.
    EXPECT_EQ(Le32(top, 8), 4u);
    EXPECT_EQ(Le32(top, 12), 1u);
    EXPECT_EQ(Le32(top, 16), 4u);
    EXPECT_EQ(Le32(top, 20), 1u);
    const QMap<uint32_t, QByteArray> entries = Entries(top, 32);
    EXPECT_EQ(Le32(entries.value(0x0E070003), 0) & 0x10, 0x10u); // has attachments
    // A string's size counts its ending NUL; its stream holds the UTF-16 text only.
    const QByteArray subject = ole.streams.value(QStringLiteral("__substg1.0_0037001F"));
    // "Forwarded item" has 14 characters, so the stream is 28 bytes and the size entry 30.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(subject.constData()), subject.size() / 2),
              QStringLiteral("Forwarded item"));
    EXPECT_EQ(Le32(entries.value(0x0037001F), 0), uint32_t(subject.size() + 2));

    // Recipients: 8-byte header, kinds To, To, Cc, Bcc in order.
    const uint32_t kinds[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        // Storage names end in the index padded to eight decimal digits, from
        // __recip_version1.0_#00000000 to #00000003.
        const QString storage = QStringLiteral("__recip_version1.0_#%1").arg(i, 8, 10, QLatin1Char('0'));
        const QMap<uint32_t, QByteArray> recip = Entries(ole.streams.value(storage + QStringLiteral("/__properties_version1.0")), 8);
        EXPECT_EQ(Le32(recip.value(0x0C150003), 0), kinds[i]) << storage.toStdString();
        // Each recipient also gets its own string stream for 0x39FE001F.
        EXPECT_TRUE(ole.streams.contains(storage + QStringLiteral("/__substg1.0_39FE001F")));
    }

    // The attached message: a storage with the message class id and a 24-byte header, no mapping of its own.
    const QString attach = QStringLiteral("__attach_version1.0_#00000000");
    const QMap<uint32_t, QByteArray> attachEntries = Entries(ole.streams.value(attach + QStringLiteral("/__properties_version1.0")), 8);
    // The attachment entry's values for 0x3705 and 0x3701 are checked exactly; the inner message
    // lives in the sub-storage named after 0x3701000D.
    EXPECT_EQ(Le32(attachEntries.value(0x37050003), 0), 5u);
    EXPECT_EQ(Le32(attachEntries.value(0x3701000D), 0), 0xFFFFFFFFu);
    const QString inner = attach + QStringLiteral("/__substg1.0_3701000D");
    EXPECT_EQ(ole.storageClassIds.value(inner), messageClass);
    const QByteArray innerProps = ole.streams.value(inner + QStringLiteral("/__properties_version1.0"));
    // The attached message's header is 24 bytes, followed only by whole 16-byte entries.
    ASSERT_GE(innerProps.size(), 24);
    EXPECT_EQ(Le32(innerProps, 8), 4u);
    EXPECT_EQ(Le32(innerProps, 12), 1u);
    EXPECT_EQ((innerProps.size() - 24) % 16, 0);
    EXPECT_TRUE(Entries(innerProps, 24).contains(0x0037001F));
    EXPECT_EQ(ole.streams.value(inner + QStringLiteral("/__attach_version1.0_#00000000/__substg1.0_37010102")), Pattern(5000, 2));
    // The name map exists once, at the root, and not inside the attached message.
    EXPECT_TRUE(ole.storageClassIds.contains(QStringLiteral("__nameid_version1.0")));
    EXPECT_FALSE(ole.storageClassIds.contains(inner + QStringLiteral("/__nameid_version1.0")));
}

TEST(MsgWriter, NamedAndFurtherPropertiesAreMapped)
{
    REQUIRE_OLEFILE();
    // A set outside the predefined ones, so its GUID has to appear in the GUID stream.
    const QUuid customSet {"{11223344-5566-7788-99AA-BBCCDDEEFF00}"};
    SMessage m = Addressed(QStringLiteral("Named"));
    m.named = {{propset::kAddress, 0x8083, {}, SValue::String(QStringLiteral("bob@example.com"))},
               {propset::kPublicStrings, 0, QStringLiteral("Keywords-Тест"), SValue::MultiString({QStringLiteral("one"), QStringLiteral("два")})},
               {customSet, 0x0001, {}, SValue::Int32(42)}};
    // These plain properties override a default the writer sets, add a string and add a
    // multi-valued binary.
    m.props = {{0x0E07, SValue::Int32(0)},  // replaces the default flags
               {0x3A06, SValue::String(QStringLiteral("Given"))},
               {0x1234, SValue::MultiBinary({QByteArray("ab"), QByteArray("cde")})}};
    auto inner = std::make_shared<SMessage>();
    // The inner message repeats the outer kAddress name, which must reuse its mapping, and adds
    // one new name.
    inner->named = {{propset::kTask, 0x8101, {}, SValue::Int32(2)}, {propset::kAddress, 0x8083, {}, SValue::String(QStringLiteral("x"))}};
    SAttachment attached;
    attached.embedded = inner;
    m.attachments.append(attached);
    QTemporaryDir work;
    const testsupport::SOleFile ole = WriteAndRead(m, work);
    ASSERT_TRUE(ole.ok) << ole.log.toStdString();

    const QString map = QStringLiteral("__nameid_version1.0/");
    // The GUID, entry and string streams of the mapping.
    const QByteArray guids = ole.streams.value(map + QStringLiteral("__substg1.0_00020102"));
    const QByteArray entryStream = ole.streams.value(map + QStringLiteral("__substg1.0_00030102"));
    const QByteArray strings = ole.streams.value(map + QStringLiteral("__substg1.0_00040102"));
    // One mapping for the whole file: four names, the inner message's repeat sharing its id.
    ASSERT_EQ(entryStream.size(), 4 * 8);
    struct SExpected {
        uint32_t id;
        QUuid set;
        QString name;
    };
    const SExpected expected[] = {{0x8083, propset::kAddress, {}},
                                  {0, propset::kPublicStrings, QStringLiteral("Keywords-Тест")},
                                  {0x0001, customSet, {}},
                                  {0x8101, propset::kTask, {}}};
    // Each 8-byte entry holds the id or string offset, then info: bit 0 is the string flag, bits
    // 1..15 the GUID index, and the top half the property index i.
    for (int i = 0; i < 4; ++i) {
        const uint32_t idOrOffset = Le32(entryStream, i * 8);
        const uint32_t info = Le32(entryStream, i * 8 + 4);
        const uint32_t guidIndex = (info & 0xFFFF) >> 1;
        const bool isString = info & 1;
        EXPECT_EQ(info >> 16, uint32_t(i));
        EXPECT_EQ(isString, !expected[i].name.isEmpty());
        // kPublicStrings takes index 2 with no GUID stored. Indices from 3 point into the GUID
        // stream at 16 bytes each, so index 4 reads bytes 16..31.
        if (expected[i].set == propset::kPublicStrings) {
            EXPECT_EQ(guidIndex, 2u);
        } else {
            ASSERT_GE(guidIndex, 3u);
            EXPECT_EQ(GuidFromLe(guids.mid(int(guidIndex - 3) * 16, 16)), expected[i].set);
        }
        uint32_t hashId = idOrOffset;
        // A string name sits in the strings stream as a 4-byte byte count followed by UTF-16 text.
        // Its hash key is the writer's NameHash of the name, while numeric names use the id
        // itself.
        if (isString) {
            const uint32_t length = Le32(strings, int(idOrOffset));
            const QByteArray name = strings.mid(int(idOrOffset) + 4, int(length));
            EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(name.constData()), name.size() / 2), expected[i].name);
            hashId = CMsgNameMap::NameHash(expected[i].name);
        } else {
            EXPECT_EQ(idOrOffset, expected[i].id);
        }
        // Each name also lies in the hash stream its id selects.
        const uint32_t streamId = 0x1000 + (hashId ^ (info & 0xFFFF)) % 0x1F;
        const QByteArray bucket = ole.streams.value(map + QString::asprintf("__substg1.0_%04X0102", streamId));
        bool found = false;
        // Bucket streams hold 8-byte pairs of hash key and info; any matching pair passes.
        for (int at = 0; at + 8 <= bucket.size(); at += 8)
            found = found || (Le32(bucket, at) == hashId && Le32(bucket, at + 4) == info);
        EXPECT_TRUE(found) << "name " << i << " in hash stream " << streamId;
    }

    // The values under their ids: 0x8000 + index, in the message and in the attached one.
    const QMap<uint32_t, QByteArray> top = Entries(ole.streams.value(QStringLiteral("__properties_version1.0")), 32);
    EXPECT_TRUE(top.contains(0x8000001F));
    EXPECT_TRUE(top.contains(0x8001101F));
    EXPECT_EQ(Le32(top.value(0x80020003), 0), 42u);
    // The multi-string's second element has its own stream with the suffix -00000001, holding its
    // UTF-16 text and ending NUL.
    EXPECT_EQ(ole.streams.value(QStringLiteral("__substg1.0_8001101F-00000001")), QByteArray("\x34\x04\x32\x04\x30\x04\0\0", 8));
    // The given 0x0E07 value replaced the writer's default flags.
    EXPECT_EQ(Le32(top.value(0x0E070003), 0), 0u);
    EXPECT_TRUE(ole.streams.contains(QStringLiteral("__substg1.0_3A06001F")));
    // The multi-binary's 0x1102 stream holds 8 bytes per element with the length in the first
    // four; element 1's bytes sit in a stream of their own.
    const QByteArray lengths = ole.streams.value(QStringLiteral("__substg1.0_12341102"));
    ASSERT_EQ(lengths.size(), 16);
    EXPECT_EQ(Le32(lengths, 0), 2u);
    EXPECT_EQ(Le32(lengths, 8), 3u);
    EXPECT_EQ(ole.streams.value(QStringLiteral("__substg1.0_12341102-00000001")), QByteArray("cde"));
    const QString innerPath = QStringLiteral("__attach_version1.0_#00000000/__substg1.0_3701000D/");
    const QMap<uint32_t, QByteArray> innerTop = Entries(ole.streams.value(innerPath + QStringLiteral("__properties_version1.0")), 24);
    // In the attached message, the new name got index 3 and the repeated one reused index 0.
    EXPECT_EQ(Le32(innerTop.value(0x80030003), 0), 2u);
    EXPECT_EQ(ole.streams.value(innerPath + QStringLiteral("__substg1.0_8000001F")), QByteArray("x\0", 2));
}

TEST(MsgWriter, LargeAttachmentIsWrittenWhole)
{
    REQUIRE_OLEFILE();
    SMessage m = Addressed(QStringLiteral("Big"));
    // 9 << 20 bytes is 9 MiB; the comparison sits inside EXPECT_TRUE so a failure does not print
    // both buffers.
    m.attachments = {File(QStringLiteral("big.bin"), Pattern(9 << 20, 9), QStringLiteral("application/octet-stream"))};
    QTemporaryDir work;
    const testsupport::SOleFile ole = WriteAndRead(m, work);
    ASSERT_TRUE(ole.ok) << ole.log.toStdString();
    EXPECT_TRUE(ole.streams.value(QStringLiteral("__attach_version1.0_#00000000/__substg1.0_37010102")) == m.attachments[0].data);
}

// The file is written under a passing name of its own beside the target, whatever the target's
// name: one of the longest a file system takes is written too, and only it is left.
TEST(MsgWriter, ATargetOfTheLongestNameIsWritten)
{
    QTemporaryDir work;
    // 251 characters plus ".msg" make 255 bytes once encoded, as the assertion below confirms.
    const QString name = QString(251, QLatin1Char('x')) + QStringLiteral(".msg");
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    QString error;
    EXPECT_TRUE(WriteMsgFile(work.filePath(name), Addressed(QStringLiteral("Long")), &error)) << error.toStdString();
    // Hidden files are listed too, so any leftover working file would show up beside the target.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// ---- Failures: reported, and nothing half-written left at the target ----

TEST(MsgWriter, UnwritableTargetsFailWithAReason)
{
    QTemporaryDir work;
    QFile plain(work.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // One parent folder that does not exist, and one parent that is a plain file.
    const QString targets[] = {work.filePath(QStringLiteral("missing/folder/item.msg")),
                               work.filePath(QStringLiteral("plain-file/item.msg"))};
    for (const QString& target : targets) {
        QString error;
        EXPECT_FALSE(WriteMsgFile(target, Addressed(QStringLiteral("Nowhere")), &error)) << target.toStdString();
        // The error must name the target and nothing may be created at it; after the loop, no
        // missing parent folder may have been created either.
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_FALSE(QDir(work.filePath(QStringLiteral("missing"))).exists());
}

/// Lets files grow to at most `limit` bytes while it lives, as a nearly full disk would.
class CFileSizeLimit
{
public:
    // Lowers only the soft file-size limit, for the whole process, and keeps the hard limit.
    // SIGXFSZ is ignored meanwhile, so an oversized write fails with an error instead of ending
    // the process.
    explicit CFileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~CFileSizeLimit()
    {
        // Restores the limit first, then the earlier signal handler.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// Writes a small file first, then a larger one under a lowered file-size limit, and checks that
// the failure leaves the first file intact.
TEST(MsgWriter, FullDiskFailsAndKeepsTheEarlierFile)
{
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("item.msg"));
    QString error;
    ASSERT_TRUE(WriteMsgFile(path, Addressed(QStringLiteral("Earlier")), &error)) << error.toStdString();
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();

    SMessage big = Addressed(QStringLiteral("Too big for the disk"));
    // A 2 MiB attachment cannot fit under the 256 KiB limit set below.
    big.attachments = {File(QStringLiteral("big.bin"), Pattern(2 << 20, 3), QStringLiteral("application/octet-stream"))};
    bool written = true;
    {
        // The limit lives only in this scope, so the checks after it run with the old limit.
        CFileSizeLimit limit(256 * 1024);
        written = WriteMsgFile(path, big, &error);
    }
    EXPECT_FALSE(written);
    // The error names the target and contains the word "large".
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("large"))) << error.toStdString();
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The earlier file stays byte for byte the same, and it alone remains in the folder.
    EXPECT_TRUE(earlier.readAll() == earlierBytes);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("item.msg")});
}

} // namespace
