// Message contents read from real stores, checked against what the independent reader readpst writes.
#include "export/StoreExporter.h"

#include "support/Fixtures.h"
#include "support/StoreMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>

namespace {

// Unlike the header test's helper, an unreadable or empty path gives empty bytes, so messages
// without a body, HTML or RTF file compare as empty.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes bodies from both readers comparable. CRLF becomes LF, then trailing whitespace and NUL
// characters are cut, so "hi\r\n\0" and "hi\n" both become "hi".
QString Normalized(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (!text.isEmpty() && (text.back().isSpace() || text.back().isNull()))
        text.chop(1);
    return text;
}

QString DecodeBody(const QByteArray& bytes, bool utf16)
{
    // UTF-16 bodies are read as bytes/2 code units in host order, so an odd last byte is dropped.
    if (utf16)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // 8-bit bodies are decoded as windows-1252 when this Qt build offers that codec, and as
    // Latin-1 otherwise.
    QStringDecoder decoder("windows-1252");
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QStringList Sorted(QStringList list)
{
    // Attachment lists are compared without regard to order.
    list.sort();
    return list;
}

QString Digest(const QByteArray& bytes)
{
    // Attachments are compared by the SHA-256 of their bytes in hex, so names and paths on either
    // side do not matter.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One message in a form both readers can produce, so the two sides compare field by field.
struct MessageSeen {
    QString subject;
    QString body;      // text body, decoded; empty when there is none
    QStringList files; // digests of the attachment files
    // Decompressed RTF body bytes; empty when the message has none.
    QByteArray rtf;
};

// Every message of the store as this program reads it.
QList<MessageSeen> ReadWithExporter(const QString& storePath, const QString& workFolder)
{
    QList<MessageSeen> out;
    CStoreExporter exporter;
    exporter.SetWorkFolder(workFolder);
    // Attached messages become small .eml files holding only a Subject line, named by the count of
    // messages collected so far. An empty path is returned when the file cannot be created.
    exporter.SetEmbeddedMessageBuilder([&](CPropList& props, CSubnodeTable&) {
        const QString path = workFolder + QStringLiteral("embedded-%1.eml").arg(out.size());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("Subject: " + props.GetString(0x0037, true).toUtf8() + "\r\n\r\n");
        return path;
    });
    // If the store cannot be opened, the list stays empty and every reference message then fails
    // to find a match.
    if (exporter.OpenStore(storePath) != store::StoreError::None)
        return out;
    testsupport::ForEachStoreMessage(exporter, [&](CPropList& props, CSubnodeTable& subnodes) {
        MessageHeaderFields fields;
        exporter.ReadMessageHeader(props, fields);
        AttachmentArrays attachments;
        exporter.ExtractAttachments(&subnodes, attachments);
        MessageSeen m;
        m.subject = fields.subject;
        if (!fields.textBodyFile.isEmpty())
            m.body = Normalized(DecodeBody(FileBytes(fields.textBodyFile), fields.textBodyIsUtf16));
        for (const QString& path : attachments.filePaths) {
            // Each attachment file must be written inside the work folder, whatever name the store
            // gives it.
            EXPECT_TRUE(path.startsWith(workFolder)) << path.toStdString();
            m.files.append(Digest(FileBytes(path)));
        }
        if (!fields.rtfBodyFile.isEmpty())
            m.rtf = FileBytes(fields.rtfBodyFile);
        // The property list is cleared only after the body and RTF files have been read.
        props.Clear();
        out.append(m);
    });
    return out;
}

// Callback for g_mime_message_foreach that keeps the text of the first text/plain part that is not
// an attachment. Once body is non-empty, later parts are skipped. The text-part check runs before
// the GMIME_PART cast used by the attachment test.
void CollectText(GMimeObject*, GMimeObject* part, gpointer data)
{
    auto* body = static_cast<QString*>(data);
    if (!body->isEmpty() || !GMIME_IS_TEXT_PART(part) || g_mime_part_is_attachment(GMIME_PART(part)))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!g_mime_content_type_is_type(type, "text", "plain"))
        return;
    // GMime returns newly allocated text, which is freed below; a null result counts as empty.
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    *body = QString::fromUtf8(text ? text : "");
    g_free(text);
}

// The e-mails readpst writes for the store, one file per message with its attachments beside it.
QList<MessageSeen> ReadWithReadpst(const QString& storePath, const QString& outFolder)
{
    QList<MessageSeen> out;
    // The code below expects readpst to write one file per message named by a number, with that
    // message's attachments and RTF body beside it under a "<number>-" prefix.
    QProcess readpst;
    // Without parallel jobs, whose output varies from run to run.
    readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-S"), QStringLiteral("-D"),
                                              QStringLiteral("-8"), QStringLiteral("-t"), QStringLiteral("e"),
                                              QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("-o"),
                                              outFolder, storePath});
    // Waits at most 120000 ms, two minutes. A readpst run that has not finished by then gives an
    // empty reference, which the callers catch through their message counts.
    if (!readpst.waitForFinished(120000))
        return out;
    // GMime must be initialised before any stream or parser below is created.
    g_mime_init();
    static const QRegularExpression messageName(QStringLiteral("^[0-9]+$"));
    QDirIterator it(outFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Only files named by digits alone are messages. Attachment files such as "3-report.pdf"
        // are picked up through their message's prefix instead.
        if (!messageName.match(info.fileName()).hasMatch())
            continue;
        MessageSeen m;
        // QFile::encodeName gives the path in the file system's encoding; a file that cannot be
        // opened is skipped.
        GMimeStream* stream = g_mime_stream_fs_open(QFile::encodeName(info.filePath()).constData(), O_RDONLY, 0, nullptr);
        if (!stream)
            continue;
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        // When parsing fails, the message is still recorded, with an empty subject and body.
        if (message) {
            m.subject = QString::fromUtf8(g_mime_message_get_subject(message));
            g_mime_message_foreach(message, CollectText, &m.body);
            m.body = Normalized(m.body);
            g_object_unref(message);
        }
        // The parser and stream are released after the message, each exactly once.
        g_object_unref(parser);
        g_object_unref(stream);
        const QString prefix = info.fileName() + QLatin1Char('-');
        for (const QFileInfo& a : info.dir().entryInfoList(QDir::Files)) {
            if (!a.fileName().startsWith(prefix))
                continue;
            // readpst's RTF body file is kept as raw bytes for a direct comparison, and every
            // other prefixed file counts as an attachment.
            if (a.fileName() == prefix + QStringLiteral("rtf-body.rtf"))
                m.rtf = FileBytes(a.filePath());
            else
                m.files.append(Digest(FileBytes(a.filePath())));
        }
        out.append(m);
    }
    return out;
}

bool HaveReadpst()
{
    // readpst is looked up on the executable search path; tests that compare against it skip when
    // it is absent.
    return !QStandardPaths::findExecutable(QStringLiteral("readpst")).isEmpty();
}

// Each message readpst wrote has one read here with the same subject, body, RTF and attachment bytes.
void ExpectSameAsReadpst(const QString& storePath, int* compared = nullptr, int* comparedRtf = nullptr)
{
    QTemporaryDir work, theirs;
    ASSERT_TRUE(work.isValid() && theirs.isValid());
    const QList<MessageSeen> ours = ReadWithExporter(storePath, work.path() + QLatin1Char('/'));
    const QList<MessageSeen> reference = ReadWithReadpst(storePath, theirs.path());
    int count = 0;
    int rtfCount = 0;
    // The comparison runs one way: every reference message must find a match, while extra messages
    // read here are allowed. Matching is by subject and normalized body, and the first such
    // message is taken.
    for (const MessageSeen& r : reference) {
        SCOPED_TRACE(r.subject.toStdString());
        const auto match = std::find_if(ours.begin(), ours.end(), [&](const MessageSeen& o) {
            return o.subject == r.subject && o.body == r.body;
        });
        // A failed ASSERT returns from this function and leaves the counters unwritten, which is
        // why the callers start them at 0.
        ASSERT_NE(match, ours.end()) << "no message with this subject and body: " << r.body.left(200).toStdString();
        EXPECT_EQ(Sorted(match->files), Sorted(r.files));
        // RTF is compared only when readpst wrote an RTF body for the message.
        if (!r.rtf.isEmpty()) {
            EXPECT_EQ(match->rtf, r.rtf);
            ++rtfCount;
        }
        ++count;
    }
    // Both counters are optional outputs; a null pointer skips them.
    if (compared)
        *compared = count;
    if (comparedRtf)
        *comparedRtf = rtfCount;
}

} // namespace

TEST(MessageContentsOfRealStores, MatchReadpst)
{
    REQUIRE_SHARED_FIXTURES();
    if (!HaveReadpst())
        GTEST_SKIP() << "readpst is not installed";
    // Every .pst file in the shared fixtures' pst folder is compared.
    const QDir pst(testsupport::FixturesDir() + QStringLiteral("/pst"));
    int total = 0;
    for (const QString& name : pst.entryList({QStringLiteral("*.pst")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        int compared = 0;
        ExpectSameAsReadpst(pst.filePath(name), &compared);
        total += compared;
    }
    // At least one message must be compared in all, so the test cannot pass on an empty reference.
    EXPECT_GT(total, 0);
}

TEST(MessageContentsOfRealStores, AttachmentOfTheSampleStores)
{
    REQUIRE_SHARED_FIXTURES();
    for (const char* name : {"sample1.pst", "sample2.pst"}) {
        SCOPED_TRACE(name);
        const QString path = testsupport::FixturesDir() + QStringLiteral("/pst/") + QLatin1String(name);
        // A missing sample store is skipped on its own instead of failing the test.
        if (!QFileInfo::exists(path))
            continue;
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        CStoreExporter exporter;
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(exporter.OpenStore(path), store::StoreError::None);
        bool found = false;
        testsupport::ForEachStoreMessage(exporter, [&](CPropList& props, CSubnodeTable& subnodes) {
            AttachmentArrays a;
            exporter.ExtractAttachments(&subnodes, a);
            // Every attachment with this name in any message is checked, and found turns true on
            // the first one.
            for (int i = 0; i < a.Count(); ++i) {
                if (a.fileNames[i] != QStringLiteral("leah_thumper.jpg"))
                    continue;
                found = true;
                const QByteArray bytes = FileBytes(a.filePaths[i]);
                EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF")); // a JPEG
                EXPECT_GT(bytes.size(), 1000);
            }
            props.Clear();
        });
        EXPECT_TRUE(found);
    }
}

// ---- stores built by the project's own writer ----------------------------------------------------

#include "store/writer/StoreBuilder.h"

namespace {

using storewriter::EStoreEncoding;
using storewriter::EStoreLayout;

QByteArray Pattern(int size, int seed)
{
    // Deterministic pseudo-random bytes from a 32-bit xorshift step, emitting the low byte of each
    // step. The seed shifts the start, so each call site gets different data.
    QByteArray out(size, '\0');
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

// A store layout and encoding pair. kCombos holds all six pairs of the two layouts and three
// encodings.
struct Combo {
    EStoreLayout layout;
    EStoreEncoding encoding;
    const char* name;
};
const Combo kCombos[] = {
    {EStoreLayout::Ansi32, EStoreEncoding::None, "32-bit, none"},
    {EStoreLayout::Ansi32, EStoreEncoding::Permutative, "32-bit, permutative"},
    {EStoreLayout::Ansi32, EStoreEncoding::Cyclic, "32-bit, cyclic"},
    {EStoreLayout::Unicode64, EStoreEncoding::None, "64-bit, none"},
    {EStoreLayout::Unicode64, EStoreEncoding::Permutative, "64-bit, permutative"},
    {EStoreLayout::Unicode64, EStoreEncoding::Cyclic, "64-bit, cyclic"},
};

// The RTF written into the report message; readers must return exactly these bytes.
const QByteArray kRtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0 Quarterly numbers "
                        "are {\\b up}; quarterly costs are {\\i down}.\\par Quarterly numbers again.\\par}";

storewriter::SMessage& AddReportMessage(storewriter::SFolder& folder)
{
    storewriter::SMessage& m = folder.AddMessage();
    m.subject = QStringLiteral("Quarterly report");
    m.senderName = QStringLiteral("Ann Lee");
    m.senderEmail = QStringLiteral("ann@example.com");
    m.deliveryTime = QDateTime(QDate(2021, 3, 4), QTime(10, 20, 30), Qt::UTC);
    // The body is its greeting plus 9000 dots, so it is far longer than the other text fields.
    m.body = QStringLiteral("Hello,\r\nthe report is attached.\r\n") + QString(9000, QLatin1Char('.'));
    m.html = QStringLiteral("<html><body><p>Hello, the report is attached.</p></body></html>");
    m.rtf = kRtf;
    m.recipients.append({QStringLiteral("Bob"), QStringLiteral("bob@example.com"), 1});
    // Attachments of 100000, 4, 8 and 3000 bytes. report.pdf and logo.png carry MIME types, only
    // logo.png has a content id, and the null last member means none is an attached message.
    m.attachments.append({QStringLiteral("report.pdf"), Pattern(100000, 1), QStringLiteral("application/pdf"),
                          QString(), nullptr});
    m.attachments.append({QStringLiteral("tiny4.bin"), Pattern(4, 2), QString(), QString(), nullptr});
    m.attachments.append({QStringLiteral("tiny8.bin"), Pattern(8, 3), QString(), QString(), nullptr});
    m.attachments.append({QStringLiteral("logo.png"), Pattern(3000, 4), QStringLiteral("image/png"),
                          QStringLiteral("logo@example"), nullptr});
    return m;
}

QString WriteStore(const storewriter::CStoreBuilder& builder, const Combo& combo, const QString& folder)
{
    // An empty result means the store could not be written.
    const QString path = folder + QStringLiteral("/store.pst");
    return builder.Write(path, combo.layout, combo.encoding) ? path : QString();
}

// The messages of a store as this program reads them, with their attachment rows. Body files
// may be spill files of the property list, so their bytes are taken while it lives.
struct ReadMessage {
    MessageHeaderFields fields;
    AttachmentArrays attachments;
    QByteArray text;
    QByteArray html;
    QByteArray rtf;
};

// Reads every message with its header fields and attachments and takes the body file bytes at
// once. A missing body file gives empty bytes.
QList<ReadMessage> ReadAll(CStoreExporter& exporter)
{
    QList<ReadMessage> out;
    testsupport::ForEachStoreMessage(exporter, [&](CPropList& props, CSubnodeTable& subnodes) {
        ReadMessage m;
        exporter.ReadMessageHeader(props, m.fields);
        exporter.ExtractAttachments(&subnodes, m.attachments);
        m.text = FileBytes(m.fields.textBodyFile);
        m.html = FileBytes(m.fields.htmlBodyFile);
        m.rtf = FileBytes(m.fields.rtfBodyFile);
        out.append(m);
    });
    return out;
}

} // namespace

TEST(MessageContentsOfBuiltStores, MatchReadpstInEveryLayoutAndEncoding)
{
    if (!HaveReadpst())
        GTEST_SKIP() << "readpst is not installed";
    // The same builder writes one store per combination, each into its own temporary folder.
    storewriter::CStoreBuilder builder;
    storewriter::SFolder& inbox = builder.Top().AddFolder(QStringLiteral("Inbox"));
    AddReportMessage(inbox);
    storewriter::SMessage& plain = inbox.AddMessage();
    // A second message with characters outside Latin-1 in the subject and no RTF. Two messages are
    // compared in each store, and exactly one of them has RTF.
    plain.subject = QStringLiteral("Plain note \u00E9\u4E2D");
    plain.senderName = QStringLiteral("Bob");
    plain.body = QStringLiteral("Just text, caf\u00E9.");
    for (const Combo& combo : kCombos) {
        SCOPED_TRACE(combo.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = WriteStore(builder, combo, dir.path());
        ASSERT_FALSE(path.isEmpty());
        int compared = 0;
        int comparedRtf = 0;
        ExpectSameAsReadpst(path, &compared, &comparedRtf);
        EXPECT_EQ(compared, 2);
        EXPECT_EQ(comparedRtf, 1);
    }
}

TEST(MessageContentsOfBuiltStores, BodiesAndAttachmentsKeepTheirBytes)
{
    storewriter::CStoreBuilder builder;
    storewriter::SFolder& inbox = builder.Top().AddFolder(QStringLiteral("Inbox"));
    storewriter::SMessage& m = AddReportMessage(inbox);
    // Two attachments share a name, one name climbs out of the folder, and one is a Windows path
    // with a colon. All must land in the work folder under distinct paths while keeping their
    // store names.
    m.attachments.append({QStringLiteral("same.txt"), "first", QString(), QString(), nullptr});
    m.attachments.append({QStringLiteral("same.txt"), "second", QString(), QString(), nullptr});
    m.attachments.append({QStringLiteral("../../escape.txt"), "up", QString(), QString(), nullptr});
    m.attachments.append({QStringLiteral("C:\\Users\\ann\\notes:v2.txt"), "colon", QString(), QString(), nullptr});
    for (const Combo& combo : kCombos) {
        SCOPED_TRACE(combo.name);
        QTemporaryDir dir, work;
        ASSERT_TRUE(dir.isValid() && work.isValid());
        const QString workFolder = work.path() + QLatin1Char('/');
        CStoreExporter exporter;
        exporter.SetWorkFolder(workFolder);
        ASSERT_EQ(exporter.OpenStore(WriteStore(builder, combo, dir.path())), store::StoreError::None);
        const QList<ReadMessage> all = ReadAll(exporter);
        ASSERT_EQ(all.size(), 1);
        const MessageHeaderFields& f = all[0].fields;
        EXPECT_EQ(f.subject, m.subject);
        EXPECT_EQ(f.from, QStringLiteral("Ann Lee<ann@example.com>"));
        EXPECT_EQ(DecodeBody(all[0].text, f.textBodyIsUtf16), m.body);
        // The 64-bit layout must yield the text body as UTF-16 and the 32-bit layout as 8-bit
        // text.
        EXPECT_EQ(combo.layout == EStoreLayout::Unicode64, f.textBodyIsUtf16);
        EXPECT_EQ(all[0].rtf, kRtf);
        EXPECT_TRUE(all[0].html.contains("the report is attached"));

        const AttachmentArrays& a = all[0].attachments;
        ASSERT_EQ(a.Count(), m.attachments.size());
        QStringList paths;
        for (int i = 0; i < a.Count(); ++i) {
            SCOPED_TRACE(a.fileNames[i].toStdString());
            EXPECT_EQ(a.fileNames[i], m.attachments[i].filename); // listed under the store's own name
            EXPECT_EQ(FileBytes(a.filePaths[i]), m.attachments[i].data);
            EXPECT_EQ(a.mimeTypes[i], m.attachments[i].mimeType);
            EXPECT_EQ(a.contentIds[i], m.attachments[i].contentId);
            // Each file must sit directly in the work folder, not in a subfolder or outside it.
            EXPECT_EQ(QFileInfo(a.filePaths[i]).absolutePath() + QLatin1Char('/'), workFolder);
            paths.append(a.filePaths[i]);
        }
        // After repeated paths are removed, the count must be unchanged, so every attachment got
        // its own file.
        paths.removeDuplicates();
        EXPECT_EQ(paths.size(), a.Count()); // two attachments named alike keep apart
    }
}

TEST(MessageContentsOfBuiltStores, AttachedMessagesGoThroughTheEmlBuild)
{
    auto inner = std::make_shared<storewriter::SMessage>();
    inner->subject = QStringLiteral("Inner note");
    inner->senderName = QStringLiteral("Carl");
    inner->body = QStringLiteral("inner body");
    inner->attachments.append({QStringLiteral("inner.txt"), "inner attachment", QString(), QString(), nullptr});
    storewriter::CStoreBuilder builder;
    storewriter::SMessage& outer = builder.Top().AddFolder(QStringLiteral("Inbox")).AddMessage();
    outer.subject = QStringLiteral("Outer");
    outer.body = QStringLiteral("outer body");
    outer.attachments.append({QStringLiteral("first.txt"), "first", QString(), QString(), nullptr});
    // An attachment with no name or data that holds the inner message.
    outer.attachments.append({QString(), QByteArray(), QString(), QString(), inner});

    for (const Combo& combo : kCombos) {
        SCOPED_TRACE(combo.name);
        QTemporaryDir dir, work;
        ASSERT_TRUE(dir.isValid() && work.isValid());
        CStoreExporter exporter;
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        QStringList built;
        QList<QByteArray> innerFiles;
        // The builder reads the attached message with the same exporter and records its
        // attachments and "subject|body". It returns the path of an empty composed.eml file.
        exporter.SetEmbeddedMessageBuilder([&](CPropList& props, CSubnodeTable& table) {
            MessageHeaderFields fields;
            exporter.ReadMessageHeader(props, fields);
            AttachmentArrays attachments;
            exporter.ExtractAttachments(&table, attachments);
            for (const QString& p : attachments.filePaths)
                innerFiles.append(FileBytes(p));
            // The body file bytes are read as UTF-8 whatever their form. For the 64-bit layout the
            // UTF-16 bytes therefore come through with interleaved NUL characters, and the
            // expectation is built the same way.
            built.append(fields.subject + QLatin1Char('|') + QString::fromUtf8(FileBytes(fields.textBodyFile)));
            const QString path = work.path() + QStringLiteral("/composed.eml");
            QFile f(path);
            return f.open(QIODevice::WriteOnly) ? path : QString();
        });
        ASSERT_EQ(exporter.OpenStore(WriteStore(builder, combo, dir.path())), store::StoreError::None);
        const QList<ReadMessage> all = ReadAll(exporter);
        ASSERT_EQ(all.size(), 1);
        const AttachmentArrays& a = all[0].attachments;
        ASSERT_EQ(a.Count(), 2);
        EXPECT_EQ(a.fileNames[0], QStringLiteral("first.txt"));
        // The attached message is listed under its subject plus .eml, with the path the builder
        // returned.
        EXPECT_EQ(a.fileNames[1], QStringLiteral("Inner note.eml"));
        EXPECT_EQ(a.filePaths[1], work.path() + QStringLiteral("/composed.eml"));
        ASSERT_EQ(built.size(), 1);
        const QString innerBody = combo.layout == EStoreLayout::Unicode64
                                      ? QString::fromUtf8(QByteArray("i\0n\0n\0e\0r\0 \0b\0o\0d\0y\0", 20))
                                      : QStringLiteral("inner body");
        EXPECT_EQ(built[0], QStringLiteral("Inner note|") + innerBody);
        EXPECT_EQ(innerFiles, QList<QByteArray> {"inner attachment"});

        // Without an EML build the attached message is left out.
        exporter.SetEmbeddedMessageBuilder(nullptr);
        // The same exporter reads the still-open store again, this time without a builder.
        EXPECT_EQ(ReadAll(exporter)[0].attachments.Count(), 1);
    }
}

TEST(MessageContentsOfBuiltStores, NestingOfAttachedMessagesIsBounded)
{
    std::shared_ptr<storewriter::SMessage> innermost;
    // Builds a chain kMaxEmbeddingDepth + 4 messages deep, each holding the previous one; level 0
    // is the deepest.
    for (int level = 0; level < CStoreExporter::kMaxEmbeddingDepth + 4; ++level) {
        auto m = std::make_shared<storewriter::SMessage>();
        m->subject = QStringLiteral("level %1").arg(level);
        if (innermost)
            m->attachments.append({QString(), QByteArray(), QString(), QString(), innermost});
        innermost = m;
    }
    storewriter::CStoreBuilder builder;
    storewriter::SMessage& top = builder.Top().AddFolder(QStringLiteral("Inbox")).AddMessage();
    top.subject = QStringLiteral("top");
    top.attachments.append({QString(), QByteArray(), QString(), QString(), innermost});
    QTemporaryDir dir, work;
    ASSERT_TRUE(dir.isValid() && work.isValid());
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    int calls = 0;
    // The builder recurses by extracting the attachments of the message it is handed, which calls
    // it again for the next level.
    exporter.SetEmbeddedMessageBuilder([&](CPropList&, CSubnodeTable& table) {
        ++calls;
        AttachmentArrays nested;
        exporter.ExtractAttachments(&table, nested);
        return work.path() + QStringLiteral("/nested.eml");
    });
    // kCombos[4] is the 64-bit layout with permutative encoding.
    ASSERT_EQ(exporter.OpenStore(WriteStore(builder, kCombos[4], dir.path())), store::StoreError::None);
    ReadAll(exporter);
    // The count stops at kMaxEmbeddingDepth, so the deeper levels of the chain are never built.
    EXPECT_EQ(calls, CStoreExporter::kMaxEmbeddingDepth);
}

TEST(MessageContentsOfBuiltStores, AttachmentDataComesFromItsOwnSubnodes)
{
    // A store where the attachment's data subnode has the same id as the message's body subnode.
    const QString body = QString(6000, QLatin1Char('b'));
    const QByteArray data = Pattern(20000, 7);
    storewriter::CStoreBuilder builder;
    storewriter::SMessage& m = builder.Top().AddFolder(QStringLiteral("Inbox")).AddMessage();
    m.subject = QStringLiteral("Shared ids");
    m.body = body;
    m.attachments.append({QStringLiteral("data.bin"), data, QString(), QString(), nullptr});
    // Both combinations use EStoreEncoding::None, so node ids can be found and rewritten as raw
    // bytes in the file.
    for (const Combo& combo : {kCombos[0], kCombos[3]}) {
        SCOPED_TRACE(combo.name);
        QTemporaryDir dir, work;
        ASSERT_TRUE(dir.isValid() && work.isValid());
        const QString path = WriteStore(builder, combo, dir.path());
        quint32 bodyNid = 0;
        quint32 dataNid = 0;
        {
            CStoreExporter probe;
            probe.SetWorkFolder(work.path() + QLatin1Char('/'));
            ASSERT_EQ(probe.OpenStore(path), store::StoreError::None);
            QList<quint32> nids;
            for (const store::StoreFolder& folder : probe.StoreFolders())
                probe.Reader().EnumerateFolderMessages(folder.nid, [&](const store::NodeEntry& n) {
                    nids.append(n.nid);
                    return true;
                });
            ASSERT_EQ(nids.size(), 1);
            CPropList props;
            CSubnodeTable subnodes;
            probe.Reader().ReadNode(nids[0], props, subnodes);
            for (int row = 0; row < subnodes.Count(); ++row) {
                const quint32 nid = quint32(subnodes.Nid(row));
                // The first subnode of type 0x1F is taken as bodyNid.
                if (store::NidType(nid) == 0x1F && !bodyNid)
                    bodyNid = nid;
                // An attachment subnode has its own subnode table, read through its SubBid. That
                // table must hold exactly one entry, the data subnode.
                if (store::NidType(nid) == store::kNidTypeAttachment) {
                    CSubnodeTable own;
                    probe.Reader().Database().ReadSubnodeTable(quint64(subnodes.SubBid(row)), own);
                    ASSERT_EQ(own.Count(), 1);
                    dataNid = quint32(own.Nid(0));
                }
            }
        }
        ASSERT_NE(bodyNid, 0u);
        ASSERT_NE(dataNid, 0u);
        ASSERT_NE(bodyNid, dataNid);

        // Rename the attachment's data subnode (its subnode entry and its property record).
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        QByteArray from(4, '\0'), to(4, '\0');
        // Both ids are written as 4 bytes, least significant first, which is the form searched for
        // in the file.
        for (int i = 0; i < 4; ++i) {
            from[i] = char((dataNid >> (8 * i)) & 0xFF);
            to[i] = char((bodyNid >> (8 * i)) & 0xFF);
        }
        // The data id must occur exactly twice, so replacing every occurrence changes only the two
        // places named above.
        ASSERT_EQ(bytes.count(from), 2);
        bytes.replace(from, to);
        file.seek(0);
        file.write(bytes);
        file.close();

        CStoreExporter exporter;
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(exporter.OpenStore(path), store::StoreError::None);
        const QList<ReadMessage> all = ReadAll(exporter);
        ASSERT_EQ(all.size(), 1);
        // The body must still decode to the 6000 'b' characters, and the attachment must still
        // hold its 20000 pattern bytes, although both now share one subnode id.
        EXPECT_EQ(DecodeBody(all[0].text, all[0].fields.textBodyIsUtf16), body);
        ASSERT_EQ(all[0].attachments.Count(), 1);
        EXPECT_EQ(FileBytes(all[0].attachments.filePaths[0]), data);
    }
}
