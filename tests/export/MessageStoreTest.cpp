// Message contents read from real stores, checked against what the independent reader readpst writes.
#include "export/StoreExporter.h"

#include "support/Fixtures.h"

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

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Normalized(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (!text.isEmpty() && (text.back().isSpace() || text.back().isNull()))
        text.chop(1);
    return text;
}

QString DecodeBody(const QByteArray& bytes, bool utf16)
{
    if (utf16)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    QStringDecoder decoder("windows-1252");
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

QString Digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct MessageSeen {
    QString subject;
    QString body;      // text body, decoded; empty when there is none
    QStringList files; // digests of the attachment files
    QByteArray rtf;
};

// Every message of the store as this program reads it.
QList<MessageSeen> ReadWithExporter(const QString& storePath, const QString& workFolder)
{
    QList<MessageSeen> out;
    CStoreExporter exporter;
    exporter.SetWorkFolder(workFolder);
    exporter.SetEmbeddedMessageBuilder([&](CPropList& props, CSubnodeTable&) {
        const QString path = workFolder + QStringLiteral("embedded-%1.eml").arg(out.size());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("Subject: " + props.GetString(0x0037, true).toUtf8() + "\r\n\r\n");
        return path;
    });
    if (exporter.OpenStore(storePath) != store::StoreError::None)
        return out;
    for (const store::StoreFolder& folder : exporter.StoreFolders()) {
        QList<quint32> nids;
        exporter.Reader().EnumerateFolderMessages(folder.nid, [&](const store::NodeEntry& n) {
            nids.append(n.nid);
            return true;
        });
        for (quint32 nid : nids) {
            CPropList props;
            CSubnodeTable subnodes;
            exporter.Reader().ReadNode(nid, props, subnodes);
            MessageHeaderFields fields;
            exporter.ReadMessageHeader(props, fields);
            AttachmentArrays attachments;
            exporter.ExtractAttachments(&subnodes, attachments);
            MessageSeen m;
            m.subject = fields.subject;
            if (!fields.textBodyFile.isEmpty())
                m.body = Normalized(DecodeBody(FileBytes(fields.textBodyFile), fields.textBodyIsUtf16));
            for (const QString& path : attachments.filePaths) {
                EXPECT_TRUE(path.startsWith(workFolder)) << path.toStdString();
                m.files.append(Digest(FileBytes(path)));
            }
            if (!fields.rtfBodyFile.isEmpty())
                m.rtf = FileBytes(fields.rtfBodyFile);
            props.Clear();
            out.append(m);
        }
    }
    return out;
}

void CollectText(GMimeObject*, GMimeObject* part, gpointer data)
{
    auto* body = static_cast<QString*>(data);
    if (!body->isEmpty() || !GMIME_IS_TEXT_PART(part) || g_mime_part_is_attachment(GMIME_PART(part)))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!g_mime_content_type_is_type(type, "text", "plain"))
        return;
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    *body = QString::fromUtf8(text ? text : "");
    g_free(text);
}

// The e-mails readpst writes for the store, one file per message with its attachments beside it.
QList<MessageSeen> ReadWithReadpst(const QString& storePath, const QString& outFolder)
{
    QList<MessageSeen> out;
    QProcess readpst;
    readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-S"), QStringLiteral("-D"),
                                              QStringLiteral("-8"), QStringLiteral("-t"), QStringLiteral("e"),
                                              QStringLiteral("-o"), outFolder, storePath});
    if (!readpst.waitForFinished(120000))
        return out;
    g_mime_init();
    static const QRegularExpression messageName(QStringLiteral("^[0-9]+$"));
    QDirIterator it(outFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!messageName.match(info.fileName()).hasMatch())
            continue;
        MessageSeen m;
        GMimeStream* stream = g_mime_stream_fs_open(QFile::encodeName(info.filePath()).constData(), O_RDONLY, 0, nullptr);
        if (!stream)
            continue;
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        if (message) {
            m.subject = QString::fromUtf8(g_mime_message_get_subject(message));
            g_mime_message_foreach(message, CollectText, &m.body);
            m.body = Normalized(m.body);
            g_object_unref(message);
        }
        g_object_unref(parser);
        g_object_unref(stream);
        const QString prefix = info.fileName() + QLatin1Char('-');
        for (const QFileInfo& a : info.dir().entryInfoList(QDir::Files)) {
            if (!a.fileName().startsWith(prefix))
                continue;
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
    return !QStandardPaths::findExecutable(QStringLiteral("readpst")).isEmpty();
}

// Each message readpst wrote has one read here with the same subject, body, RTF and attachment bytes.
void ExpectSameAsReadpst(const QString& storePath, int* compared = nullptr)
{
    QTemporaryDir work, theirs;
    ASSERT_TRUE(work.isValid() && theirs.isValid());
    const QList<MessageSeen> ours = ReadWithExporter(storePath, work.path() + QLatin1Char('/'));
    const QList<MessageSeen> reference = ReadWithReadpst(storePath, theirs.path());
    int count = 0;
    for (const MessageSeen& r : reference) {
        SCOPED_TRACE(r.subject.toStdString());
        const auto match = std::find_if(ours.begin(), ours.end(), [&](const MessageSeen& o) {
            return o.subject == r.subject && o.body == r.body;
        });
        ASSERT_NE(match, ours.end()) << "no message with this subject and body: " << r.body.left(200).toStdString();
        EXPECT_EQ(Sorted(match->files), Sorted(r.files));
        if (!r.rtf.isEmpty()) {
            EXPECT_EQ(match->rtf, r.rtf);
        }
        ++count;
    }
    if (compared)
        *compared = count;
}

} // namespace

TEST(MessageContentsOfRealStores, MatchReadpst)
{
    REQUIRE_SHARED_FIXTURES();
    if (!HaveReadpst())
        GTEST_SKIP() << "readpst is not installed";
    const QDir pst(testsupport::FixturesDir() + QStringLiteral("/pst"));
    int total = 0;
    for (const QString& name : pst.entryList({QStringLiteral("*.pst")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        int compared = 0;
        ExpectSameAsReadpst(pst.filePath(name), &compared);
        total += compared;
    }
    EXPECT_GT(total, 0);
}

TEST(MessageContentsOfRealStores, AttachmentOfTheSampleStores)
{
    REQUIRE_SHARED_FIXTURES();
    for (const char* name : {"sample1.pst", "sample2.pst"}) {
        SCOPED_TRACE(name);
        const QString path = testsupport::FixturesDir() + QStringLiteral("/pst/") + QLatin1String(name);
        if (!QFileInfo::exists(path))
            continue;
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        CStoreExporter exporter;
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(exporter.OpenStore(path), store::StoreError::None);
        bool found = false;
        for (const store::StoreFolder& folder : exporter.StoreFolders()) {
            QList<quint32> nids;
            exporter.Reader().EnumerateFolderMessages(folder.nid, [&](const store::NodeEntry& n) {
                nids.append(n.nid);
                return true;
            });
            for (quint32 nid : nids) {
                CPropList props;
                CSubnodeTable subnodes;
                exporter.Reader().ReadNode(nid, props, subnodes);
                AttachmentArrays a;
                exporter.ExtractAttachments(&subnodes, a);
                for (int i = 0; i < a.Count(); ++i) {
                    if (a.fileNames[i] != QStringLiteral("leah_thumper.jpg"))
                        continue;
                    found = true;
                    const QByteArray bytes = FileBytes(a.filePaths[i]);
                    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF")); // a JPEG
                    EXPECT_GT(bytes.size(), 1000);
                }
                props.Clear();
            }
        }
        EXPECT_TRUE(found);
    }
}
