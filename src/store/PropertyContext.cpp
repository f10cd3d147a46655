/*
 * Reads the raw data of one node into property entries of a CPropList. ReadPcRecords checks that
 * the heap is a property context and lists its (id, type, value) records from the BTH.
 * ReadPropertyContext then places each value by its type: values held in the record become 4
 * bytes, heap ids are resolved in the same heap, and anything else is fetched through the caller's
 * SubnodeReader. A fetched value goes into a spill file when one can be written, and stays in
 * memory otherwise.
 */
#include "store/PropertyContext.h"

#include "platform/Guid.h"
#include "platform/KeepAlive.h"
#include "platform/WholeFiles.h"

#include <QDir>

namespace store {

namespace {
constexpr quint16 kPropTransportHeaders = 0x007D;
constexpr quint16 kPropAttachData = 0x3701;
} // namespace

// Types up to 0x000B, except 0x0005 to 0x0009, are held in the record: 0x0003 and 0x000B are
// inline, while 0x0006 and 0x001F are not.
bool IsInlineType(quint16 type)
{
    return type <= 0x000B && !(type >= 0x0005 && type <= 0x0009);
}

StoreError ReadPcRecords(const CHeapOnNode& heap, QList<PcRecord>& out)
{
    if (heap.ClientSig() != kClientSigPC)
        return StoreError::NotAHeap;
    CBTreeOnHeap bth;
    if (StoreError e = bth.Open(heap, heap.UserRoot()); e != StoreError::None)
        return e;
    if (bth.KeySize() != 2 || bth.EntrySize() != 6)
        return StoreError::NotAHeap;
    // Each 2-byte key is the property id, and each 6-byte entry is the type (2 bytes) followed by
    // the value HNID (4 bytes); records appended before an enumeration error stay in `out`.
    return bth.Enumerate([&](const quint8* key, const quint8* data) {
        out.append(PcRecord{ReadU16(key), ReadU16(data), ReadU32(data + 2)});
        return true;
    });
}

QString WriteSpillFile(const QString& folder, const QByteArray& bytes)
{
    QString dir = folder;
    if (dir.isEmpty())
        return QString();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString path = dir + NewGuidString() + QStringLiteral(".Bin");
    // A spill file that cannot be written whole is not used: the value stays in memory.
    return WriteWholeFile(path, bytes, nullptr, CFileWriter::Mode::New) ? path : QString();
}

StoreError ReadPropertyContext(const QByteArray& data, const NodeBlockMap* map, CPropList& list,
                               const SubnodeReader& subnodes, const QString& spillFolder, bool headerOnly)
{
    CHeapOnNode heap;
    if (StoreError e = heap.Open(data, map); e != StoreError::None)
        return e;
    QList<PcRecord> records;
    const StoreError parsed = ReadPcRecords(heap, records);
    // A BTH that fails part way still yields the records read before the failure; only a failure
    // with no records ends here, and the error is returned at the end either way.
    if (parsed != StoreError::None && records.isEmpty())
        return parsed;
    for (const PcRecord& r : records) {
        if (IsInlineType(r.type)) {
            // The HNID is stored as 4 little-endian bytes, so 0x12345678 becomes 78 56 34 12.
            QByteArray v(4, '\0');
            for (int i = 0; i < 4; ++i)
                v[i] = char((r.valueHnid >> (8 * i)) & 0xFF);
            list.AddEntry(r.id, r.type, v);
            continue;
        }
        // This runs only after the inline case, so an inline value of 0 is kept while a zero
        // reference is dropped.
        if (r.valueHnid == 0)
            continue;
        // Low five bits of 0 mark a heap id within this same heap; an empty or unresolvable value
        // is dropped.
        if ((r.valueHnid & 0x1F) == kNidTypeHid) {
            QByteArrayView value;
            if (heap.Resolve(r.valueHnid, value) == StoreError::None && !value.isEmpty())
                list.AddEntry(r.id, r.type, value.toByteArray());
            continue;
        }
        // Any other node type names a subnode of this node.
        if (headerOnly && r.id != kPropTransportHeaders)
            continue;
        QByteArray value;
        if (subnodes)
            subnodes(r.valueHnid, value);
        if (value.isEmpty()) {
            // An attachment's data that cannot be read here keeps its subnode id for the caller.
            if (r.id == kPropAttachData) {
                QByteArray v(4, '\0');
                for (int i = 0; i < 4; ++i)
                    v[i] = char((r.valueHnid >> (8 * i)) & 0xFF);
                if (PropEntry* e = list.AddEntry(r.id, r.type, v))
                    e->subnodeUnread = true;
            }
            continue;
        }
        // An empty or unwritable spill folder gives an empty path, and the value is then kept in
        // memory below.
        const QString spill = WriteSpillFile(spillFolder, value);
        if (!spill.isEmpty()) {
            list.AddSpillEntry(r.id, r.type, spill, value.size());
            CKeepAlive::Discard(value.data(), value.size());
        } else {
            list.AddEntry(r.id, r.type, value); // no spill file: keep the value rather than lose it
        }
    }
    return parsed;
}

} // namespace store
