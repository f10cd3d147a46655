/*
 * Lays out heap-on-node blocks for property and table contexts. CHeapWriter gathers items into
 * pages, one block each. Allocate returns HIDs at once, while Blocks renders headers, fill levels
 * and page maps from the final state, so all Allocate, Replace and SetUserRoot calls come first.
 * WriteBth builds a B-tree from key-sorted records, StoreValue moves oversized values into
 * subnodes, and BuildPropContext and BuildTable combine these into an SNodeImage.
 */
#include "store/writer/LtpWriter.h"

#include <algorithm>

namespace storewriter {
namespace {

constexpr uint8_t kHeapSignature = 0xEC;
constexpr uint8_t kClientBth = 0xB5;
constexpr uint8_t kClientTable = 0x7C;
constexpr uint8_t kClientProps = 0xBC;
constexpr uint32_t kTagRowId = 0x67F20003;
constexpr uint32_t kTagRowVer = 0x67F30003;

// Little-endian: v 0x1234 with width 2 appends the bytes 34 12.
void PutInt(QByteArray& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The first limit the free bytes reach gives the level: 2000 free bytes give 3 (limit 1792), and
// fewer than 8 give 15.
uint8_t FillLevel(int freeBytes)
{
    static const int kLimits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8};
    for (uint8_t level = 0; level < 15; ++level)
        if (freeBytes >= kLimits[level])
            return level;
    return 15;
}

bool IsInlineInProps(uint16_t type)
{
    return type == 0x0002 || type == 0x0003 || type == 0x0004 || type == 0x000A || type == 0x000B;
}

} // namespace

CHeapWriter::CHeapWriter(uint8_t clientSig, int maxBlock)
    : m_clientSig(clientSig)
    , m_maxBlock(maxBlock)
{
}

// Page 0 holds the 12-byte heap header. Pages 8, 136, 264 and on add 64 bytes of fill levels to
// the 2-byte map offset.
int CHeapWriter::HeaderSize(qsizetype page)
{
    if (page == 0)
        return 12;
    return (page - 8) % 128 == 0 ? 66 : 2;
}

uint32_t CHeapWriter::Allocate(const QByteArray& item)
{
    auto fits = [&](qsizetype index) {
        const SPage& p = m_pages[size_t(index)];
        // The page map after this item holds two counts plus n + 2 offsets for the n items already
        // there. The + 1 leaves room for the pad byte, and 2047 caps the 11-bit item index.
        const int mapSize = 4 + 2 * int(p.items.size() + 2);
        return p.items.size() < 2047 && HeaderSize(index) + p.bytes + int(item.size()) + 1 + mapSize <= m_maxBlock;
    };
    if (m_pages.empty() || !fits(qsizetype(m_pages.size()) - 1))
        m_pages.emplace_back();
    const qsizetype index = qsizetype(m_pages.size()) - 1;
    SPage& page = m_pages.back();
    page.items.append(item);
    page.bytes += int(item.size());
    // The new item's 1-based index sits from bit 5, so the third item on page 2 gives 0x20060.
    return (uint32_t(index) << 16) | (uint32_t(page.items.size()) << 5);
}

void CHeapWriter::Replace(uint32_t hid, const QByteArray& item)
{
    // The page's byte count is not updated, so the new item must be no larger than the one it
    // replaces or the block may exceed m_maxBlock.
    m_pages[hid >> 16].items[((hid >> 5) & 0x7FF) - 1] = item;
}

QList<QByteArray> CHeapWriter::Blocks(bool forgeAllocCount) const
{
    QList<QByteArray> blocks;
    std::vector<uint8_t> levels;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const int size = HeaderSize(qsizetype(i)) + m_pages[i].bytes + 1 + 4 + 2 * int(m_pages[i].items.size() + 1);
        levels.push_back(FillLevel(m_maxBlock - size));
    }
    auto packLevels = [&](size_t first, size_t count) {
        // Two levels go in each byte, low nibble first: pages first+2k and first+2k+1 share byte
        // k, and slots past the last page stay 0.
        QByteArray packed(qsizetype(count / 2), '\0');
        for (size_t i = 0; i < count && first + i < levels.size(); ++i)
            packed[qsizetype(i / 2)] = char(uint8_t(packed[qsizetype(i / 2)]) | (levels[first + i] << (4 * (i % 2))));
        return packed;
    };
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const SPage& p = m_pages[i];
        QByteArray b;
        int at = HeaderSize(qsizetype(i));
        QList<int> offsets {at};
        for (const QByteArray& item : p.items) {
            at += int(item.size());
            offsets.append(at);
        }
        const int ibHnpm = (at + 1) & ~1;
        PutInt(b, uint64_t(ibHnpm), 2);
        if (i == 0) {
            b.append(char(kHeapSignature));
            b.append(char(m_clientSig));
            PutInt(b, m_userRoot, 4);
            b.append(packLevels(0, 8));
        } else if (HeaderSize(qsizetype(i)) == 66) {
            b.append(packLevels(i, 128));
        }
        for (const QByteArray& item : p.items)
            b.append(item);
        if (b.size() < ibHnpm)
            b.append('\0');
        // With forgeAllocCount, block 0 states 0x7FF allocations while its offsets still list only
        // the real items.
        const bool forge = forgeAllocCount && i == 0;
        PutInt(b, forge ? 0x7FF : uint64_t(p.items.size()), 2);
        PutInt(b, 0, 2);
        for (int o : offsets)
            PutInt(b, uint64_t(o), 2);
        blocks.append(b);
    }
    return blocks;
}

// Records must be sorted by key. Leaves pack kMaxHeapItem / width records per heap item, and each
// item yields an index record of its first key and HID. Index levels repeat until a level fits one
// item, which becomes the root. No records give root 0.
uint32_t WriteBth(CHeapWriter& heap, int cbKey, int cbEnt, const QList<QByteArray>& records)
{
    uint32_t root = 0;
    int levels = 0;
    if (!records.isEmpty()) {
        QList<QByteArray> current = records;
        int width = cbKey + cbEnt;
        for (;;) {
            const int perItem = kMaxHeapItem / width;
            QList<QByteArray> upper;
            QList<uint32_t> hids;
            for (qsizetype at = 0; at < current.size(); at += perItem) {
                QByteArray item;
                for (qsizetype i = at; i < std::min(current.size(), at + perItem); ++i)
                    item.append(current[i]);
                const uint32_t hid = heap.Allocate(item);
                QByteArray index = current[at].left(cbKey);
                PutInt(index, hid, 4);
                upper.append(index);
                hids.append(hid);
            }
            if (hids.size() == 1) {
                root = hids.front();
                break;
            }
            current = upper;
            width = cbKey + 4;
            ++levels;
        }
    }
    QByteArray header;
    header.append(char(kClientBth));
    header.append(char(cbKey));
    header.append(char(cbEnt));
    header.append(char(levels));
    PutInt(header, root, 4);
    return heap.Allocate(header);
}

// Values up to kMaxHeapItem bytes return a HID. Larger ones are split into data blocks and go to a
// new subnode of the image, and that subnode's node id is returned as the HNID.
uint32_t StoreValue(CHeapWriter& heap, const QByteArray& bytes, const CNdbWriter& ndb, SSubnodeIds& ids,
                    SNodeImage& image)
{
    if (bytes.size() <= kMaxHeapItem)
        return heap.Allocate(bytes);
    const uint32_t nid = ids.Take(kNidTypeLtp);
    SNodeImage::SSub sub;
    sub.nid = nid;
    sub.image.blocks = ndb.SplitData(bytes);
    image.subnodes.push_back(std::move(sub));
    return nid;
}

int TableCellSize(uint16_t type)
{
    switch (type) {
    case 0x000B:
        return 1;
    case 0x0002:
        return 2;
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0014:
    case 0x0040:
        return 8;
    default:
        return 4; // 32-bit values and HNIDs of variable-size values
    }
}

SNodeImage BuildPropContext(QList<SProp> props, const CNdbWriter& ndb, SSubnodeIds& ids,
                            const SLtpHostility& hostility)
{
    // The stable sort by property id makes the BTH keys rise. Props sharing an id keep their input
    // order and are all written.
    std::stable_sort(props.begin(), props.end(), [](const SProp& a, const SProp& b) { return (a.tag >> 16) < (b.tag >> 16); });
    SNodeImage image;
    CHeapWriter heap(kClientProps, ndb.MaxBlockData());
    QList<QByteArray> records;
    for (const SProp& p : props) {
        const uint16_t type = uint16_t(p.tag & 0xFFFF);
        QByteArray r;
        PutInt(r, p.tag >> 16, 2);
        PutInt(r, type, 2);
        if (IsInlineInProps(type)) {
            QByteArray v = p.bytes.left(4);
            v.append(QByteArray(4 - v.size(), '\0'));
            r.append(v);
        } else if (type == 0x000D) {
            PutInt(r, heap.Allocate(p.bytes), 4);
        } else {
            PutInt(r, StoreValue(heap, p.bytes, ndb, ids, image), 4);
        }
        records.append(r);
    }
    heap.SetUserRoot(WriteBth(heap, 2, 6, records));
    image.blocks = heap.Blocks(hostility.forgedHeapCount);
    return image;
}

SNodeImage BuildTable(QList<uint32_t> columns, const QList<STableRow>& rows, const CNdbWriter& ndb,
                      SSubnodeIds& ids, const SLtpHostility& hostility)
{
    // Row id and row version always come first in the layout, so they are removed here along with
    // duplicates.
    columns.removeAll(kTagRowId);
    columns.removeAll(kTagRowVer);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());

    struct SCol {
        uint32_t tag;
        int ib = 0, cb = 0, bit = 0;
    };
    QList<SCol> layout {{kTagRowId, 0, 4, 0}, {kTagRowVer, 4, 4, 1}};
    int at = 8;
    int bit = 2;
    int ends[4] = {};
    // Cells go by size, 8-byte first, then 4, 2 and 1, each group in tag order, with existence
    // bits numbered in the same order. ends holds the 4-, 2- and 1-byte group ends and then the
    // row size.
    for (int size : {8, 4, 2, 1}) {
        for (uint32_t tag : columns) {
            const int cb = TableCellSize(uint16_t(tag & 0xFFFF));
            if (cb != size)
                continue;
            layout.append({tag, at, cb, bit++});
            at += cb;
        }
        if (size <= 4)
            ends[size == 4 ? 0 : size == 2 ? 1 : 2] = at;
    }
    // Example: one 8-, one 4- and one 1-byte column sit at 8, 16 and 20, giving ends 20, 20, 21
    // and, for 5 bits, one bitmap byte, so rows are 22 bytes.
    ends[3] = at + int(layout.size() + 7) / 8;
    const int rowSize = ends[3];

    SNodeImage image;
    CHeapWriter heap(kClientTable, ndb.MaxBlockData());
    const qsizetype cols = layout.size();
    // A zero placeholder of TCINFO's final size makes TCINFO the heap's first item, though the
    // HIDs it holds are known only later.
    const uint32_t infoHid = heap.Allocate(QByteArray(22 + 8 * cols, '\0'));

    QByteArray matrix;
    QList<QByteArray> index;
    QList<QPair<uint32_t, uint32_t>> order;
    for (qsizetype r = 0; r < rows.size(); ++r)
        order.append({rows[r].rowId, uint32_t(r)});
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QByteArray row(rowSize, '\0');
        auto setCell = [&](const SCol& c, const QByteArray& v) {
            for (int i = 0; i < c.cb && i < v.size(); ++i)
                row[c.ib + i] = v[i];
            row[ends[2] + c.bit / 8] = char(uint8_t(row[ends[2] + c.bit / 8]) | (0x80 >> (c.bit % 8)));
        };
        QByteArray id;
        PutInt(id, rows[r].rowId, 4);
        setCell(layout[0], id);
        QByteArray ver;
        PutInt(ver, uint64_t(r + 1), 4);
        setCell(layout[1], ver);
        for (qsizetype c = 2; c < cols; ++c) {
            const auto found = rows[r].cells.constFind(layout[c].tag);
            if (found == rows[r].cells.constEnd())
                continue;
            const uint16_t type = uint16_t(layout[c].tag & 0xFFFF);
            // Other 4-byte types are variable-size values, stored through StoreValue with the HNID
            // in the cell.
            if (TableCellSize(type) == 4 && type != 0x0003 && type != 0x0004 && type != 0x000A) {
                QByteArray hnid;
                PutInt(hnid, StoreValue(heap, found.value(), ndb, ids, image), 4);
                setCell(layout[c], hnid);
            } else {
                setCell(layout[c], found.value());
            }
        }
        matrix.append(row);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [rowId, r] : order) {
        QByteArray rec;
        PutInt(rec, rowId, 4);
        PutInt(rec, r, ndb.Wide() ? 4 : 2);
        index.append(rec);
    }
    // Adds an index record for row id 0xFFFFFFF0 pointing to row position rows.size() + 1000,
    // beyond the matrix.
    if (hostility.forgedRowCount) {
        QByteArray rec;
        PutInt(rec, 0xFFFFFFF0u, 4);
        PutInt(rec, uint64_t(rows.size()) + 1000, ndb.Wide() ? 4 : 2);
        index.append(rec);
    }
    const uint32_t rowIndex = WriteBth(heap, 4, ndb.Wide() ? 4 : 2, index);

    uint32_t hnidRows = 0;
    if (!matrix.isEmpty()) {
        if (matrix.size() <= kMaxHeapItem) {
            hnidRows = heap.Allocate(matrix);
        } else {
            // Rows never straddle blocks: every block but the last holds whole rows and is padded to full size.
            const int perBlock = ndb.MaxBlockData() / rowSize;
            SNodeImage::SSub sub;
            sub.nid = ids.Take(kNidTypeLtp);
            for (qsizetype r = 0; r < rows.size(); r += perBlock) {
                QByteArray block = matrix.mid(r * rowSize, qsizetype(perBlock) * rowSize);
                if (r + perBlock < rows.size())
                    block.append(QByteArray(ndb.MaxBlockData() - block.size(), '\0'));
                sub.image.blocks.append(block);
            }
            hnidRows = sub.nid;
            image.subnodes.push_back(std::move(sub));
        }
    }

    // Column descriptions go in tag order, while cell offsets keep their size grouping.
    std::sort(layout.begin(), layout.end(), [](const SCol& a, const SCol& b) { return a.tag < b.tag; });
    QByteArray info;
    info.append(char(kClientTable));
    info.append(char(cols));
    // The third and fourth ends, at TCINFO offsets 6 and 8, are what the reader takes as bitmap
    // start and row size.
    for (int e : ends)
        PutInt(info, uint64_t(e), 2);
    PutInt(info, rowIndex, 4);
    PutInt(info, hnidRows, 4);
    PutInt(info, 0, 4);
    for (const SCol& c : layout) {
        PutInt(info, c.tag, 4);
        PutInt(info, uint64_t(c.ib), 2);
        info.append(char(c.cb));
        info.append(char(c.bit));
    }
    heap.Replace(infoHid, info);
    heap.SetUserRoot(infoHid);
    image.blocks = heap.Blocks(hostility.forgedHeapCount);
    return image;
}

} // namespace storewriter
