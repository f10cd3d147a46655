#pragma once
// @short Damaged copies of a store (cut short, or with one byte of a B-tree page or a block changed)
// and the rule an export of one must keep: Failed, or Done with every item of the whole store, as
// it was. Header-only so the fuzz targets, which link only the core library, can use it.

#include "export/StoreExporter.h"
#include "mail/GObjectRef.h"
#include "mail/MimeSupport.h"
#include "store/StoreFormat.h"
#include "store/writer/StoreBuilder.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmime/gmime.h>

namespace testsupport {

/// Where a store's B-tree pages and blocks lie, from its indexes.
struct StoreMap {
    QList<quint64> pages;
    struct Block {
        quint64 offset;
        quint32 size; // with its padding and trailer
    };
    QList<Block> blocks;
};

namespace hostile_detail {

template <typename L>
void MapPages(const QByteArray& file, quint64 page, bool blockTree, int depth, StoreMap& out)
{
    if (depth > 16 || page == 0 || page + store::kPageSize > quint64(file.size()) || out.pages.contains(page))
        return;
    out.pages.append(page);
    const auto* p = reinterpret_cast<const quint8*>(file.constData()) + page;
    const int cEnt = p[L::kCEnt], cbEnt = p[L::kCbEnt];
    for (int i = 0; i < cEnt && (i + 1) * cbEnt <= L::kEntriesArea; ++i) {
        const quint8* e = p + i * cbEnt;
        if (p[L::kCLevel] > 0)
            MapPages<L>(file, L::BtIb(e), blockTree, depth + 1, out);
        else if (blockTree)
            out.blocks.append({L::BbtIb(e), quint32((L::BbtCb(e) + L::kBlockTrailer + 63) / 64 * 64)});
    }
}

// Feeds a message's fields and every part's decoded bytes to the hash; attached messages are read
// as messages, since their own bytes (their boundaries) differ from one writing to the next.
inline void HashObject(GMimeObject* object, QCryptographicHash& hash, int depth)
{
    if (!object || depth > 8)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* mp = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            HashObject(g_mime_multipart_get_part(mp, i), hash, depth + 1);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            HashObject(g_mime_message_get_mime_part(m), hash, depth + 1);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const char* name = g_mime_part_get_filename(part);
    hash.addData(QByteArray(name ? name : "") + '\n');
    auto mem = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
    if (GMimeDataWrapper* content = g_mime_part_get_content(part))
        g_mime_data_wrapper_write_to_stream(content, mem.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    const QByteArray data(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    if (name && QByteArray(name).endsWith(".eml")) {
        auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
        if (const GObjectRef<GMimeMessage> m = mime::ParseMessage(stream.get())) {
            for (const char* h : {"Subject", "From", "To", "Date"}) {
                const char* v = g_mime_object_get_header(GMIME_OBJECT(m.get()), h);
                hash.addData(QByteArray(v ? v : "") + '\n');
            }
            HashObject(g_mime_message_get_mime_part(m.get()), hash, depth + 1);
            return;
        }
    }
    hash.addData(data);
}

} // namespace hostile_detail

inline StoreMap MapStore(const QByteArray& file)
{
    StoreMap map;
    if (file.size() < 600)
        return map;
    const auto* h = reinterpret_cast<const quint8*>(file.constData());
    if (store::ReadU16(h + 10) < 23) {
        hostile_detail::MapPages<store::Ansi32>(file, store::ReadU32(h + store::Ansi32::kBbtRootIb), true, 0, map);
        hostile_detail::MapPages<store::Ansi32>(file, store::ReadU32(h + store::Ansi32::kNbtRootIb), false, 0, map);
    } else {
        hostile_detail::MapPages<store::Unicode64>(file, store::ReadU64(h + store::Unicode64::kBbtRootIb), true, 0, map);
        hostile_detail::MapPages<store::Unicode64>(file, store::ReadU64(h + store::Unicode64::kNbtRootIb), false, 0, map);
    }
    return map;
}

/// One digest per exported message file below `root`, sorted: its headers, its parts' names and
/// decoded bytes, attached messages read as messages.
inline QStringList ExportedDigests(const QString& root)
{
    mime::EnsureReady();
    QStringList digests;
    QDirIterator it(root, {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = file.readAll();
        auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (const GObjectRef<GMimeMessage> m = mime::ParseMessage(stream.get())) {
            for (const char* h : {"Subject", "From", "To", "Date"}) {
                const char* v = g_mime_object_get_header(GMIME_OBJECT(m.get()), h);
                hash.addData(QByteArray(v ? v : "") + '\n');
            }
            hostile_detail::HashObject(g_mime_message_get_mime_part(m.get()), hash, 0);
        } else {
            hash.addData(raw);
        }
        digests.append(QString::fromLatin1(hash.result().toHex()));
    }
    digests.sort();
    return digests;
}

/// Exports every folder of the store held in `bytes` as EML files below `out`.
inline ExportResult ExportAll(const QByteArray& bytes, const QString& work, const QString& out, ExportSummary* summary = nullptr)
{
    CStoreExporter exporter;
    exporter.SetWorkFolder(work);
    exporter.OpenStoreMemory(bytes); // a store that does not open exports nothing and fails
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    const ExportResult result = exporter.Export(0, 0, 0, out, 0, 0, QString());
    if (summary)
        *summary = exporter.LastExportSummary();
    return result;
}

/// Why the export of a damaged copy broke the rule, or empty when it kept it: it must end Failed,
/// or Done with exactly the items of the whole store (`pristine`, from ExportedDigests).
inline QString CheckDamagedExport(const QByteArray& damaged, const QStringList& pristine)
{
    QTemporaryDir dir;
    ExportSummary summary;
    const ExportResult result = ExportAll(damaged, dir.filePath(QStringLiteral("work/")), dir.filePath(QStringLiteral("out")), &summary);
    if (result == ExportResult::Failed)
        return summary.failure.isEmpty() ? QStringLiteral("Failed without a reason") : QString();
    if (result != ExportResult::Done)
        return QStringLiteral("ended neither Done nor Failed");
    const QStringList got = ExportedDigests(dir.filePath(QStringLiteral("out")));
    if (got != pristine)
        return QStringLiteral("Done with %1 items where the whole store gives %2, or with changed items")
            .arg(got.size())
            .arg(pristine.size());
    return QString();
}

/// A small store to damage: mail with a body over several blocks, an attachment, and a task.
inline QByteArray SmallStore(storewriter::EStoreLayout layout, storewriter::EStoreEncoding encoding)
{
    using namespace storewriter;
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 0; i < 4; ++i) {
        SMessage& m = inbox.AddMessage();
        m.subject = QStringLiteral("Message %1").arg(i);
        m.senderName = QStringLiteral("Ann");
        m.senderEmail = QStringLiteral("ann@example.org");
        m.deliveryTime = QDateTime(QDate(2022, 2, 1 + i), QTime(8, 0), QTimeZone::utc());
        m.body = QStringLiteral("Body line %1.\r\n").arg(i).repeated(i == 2 ? 900 : 3);
        if (i == 1)
            m.attachments.append({QStringLiteral("a.bin"), QByteArray(9000, char('a' + i)), QString(), QString(), nullptr});
    }
    SMessage& task = b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")).AddMessage();
    task.messageClass = QStringLiteral("IPM.Task");
    task.subject = QStringLiteral("A task");
    task.body = QStringLiteral("task body");
    // Dated, since an item without a time is dated when it is exported.
    task.deliveryTime = QDateTime(QDate(2022, 3, 1), QTime(8, 0), QTimeZone::utc());
    return b.Build(layout, encoding);
}

/// Damaged copies of a store for one seed: cut at `cuts` lengths, and with one byte changed in
/// `flips` B-tree pages and in `flips` blocks.
inline QList<std::pair<QString, QByteArray>> DamagedCopies(const QByteArray& store, quint32 seed, int cuts, int flips)
{
    QList<std::pair<QString, QByteArray>> copies;
    QRandomGenerator random(seed);
    const StoreMap map = MapStore(store);
    for (int i = 0; i < cuts; ++i) {
        const qsizetype length = qsizetype(random.bounded(quint32(store.size())));
        copies.append({QStringLiteral("cut at %1").arg(length), store.left(length)});
    }
    const auto flip = [&](const QString& what, quint64 offset) {
        if (offset >= quint64(store.size()))
            return;
        QByteArray copy = store;
        copy[qsizetype(offset)] = char(quint8(copy[qsizetype(offset)]) ^ quint8(1 + random.bounded(255)));
        copies.append({what.arg(offset), copy});
    };
    for (int i = 0; i < flips && !map.pages.isEmpty(); ++i)
        flip(QStringLiteral("page byte %1"), map.pages[random.bounded(int(map.pages.size()))] + random.bounded(store::kPageSize));
    for (int i = 0; i < flips && !map.blocks.isEmpty(); ++i) {
        const StoreMap::Block b = map.blocks[random.bounded(int(map.blocks.size()))];
        flip(QStringLiteral("block byte %1"), b.offset + random.bounded(qMax<quint32>(b.size, 1)));
    }
    return copies;
}

} // namespace testsupport
