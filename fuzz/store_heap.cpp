// Fuzzes the heap-on-node, BTH and property-context parsers and the property accessors. The first
// byte picks how many heap blocks the node data is cut into; subnode values come from the input.

#include "store/PropertyContext.h"
#include "store/TableContext.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {
QString SpillFolder()
{
    // The directory is static, so every input spills into one folder that lives for the whole run
    // and is removed at exit.
    static QTemporaryDir dir(QDir::tempPath() + "/fuzz-store-heap-XXXXXX");
    return dir.path();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Gives one to four blocks: a first byte of 6 gives 3.
    const int blocks = 1 + data[0] % 4;
    const bool headerOnly = data[1] & 1;
    const QByteArray node(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    NodeBlockMap map;
    // Each block gets size / blocks bytes and the last one also takes the remainder: a 10-byte
    // node in 3 blocks gives 3, 3 and 4.
    const quint32 step = quint32(node.size() / blocks);
    for (int b = 0; b < blocks; ++b)
        map.Append(quint32(b) * step, b + 1 == blocks ? quint32(node.size()) - quint32(b) * step : step);
    const store::SubnodeReader subnodes = [&](quint32 nid, QByteArray& out) {
        // The nid's low six bits pick the start and its next eight bits the length: nid 0x85 (133)
        // gives offset 5 and length 2, clipped by mid to the node's end.
        out = node.mid(qsizetype(nid % 64), qsizetype((nid >> 6) % 256));
        return store::StoreError::None;
    };
    CPropList list;
    // The block map is passed only when the node is cut into more than one block.
    store::ReadPropertyContext(node, blocks > 1 ? &map : nullptr, list, subnodes, SpillFolder(), headerOnly);
    for (const PropEntry* e = list.Head(); e; e = e->next) {
        list.GetString(e->id, true);
        list.GetTimeText(e->id, false);
        list.GetInteger(e->id);
        list.GetBytes(e->id);
    }
    list.Clear(); // removes the spill files
    store::CTableContext table;
    // Subnode rows run from offset nid % 64 to the end of the node, and their map splits them into
    // two halves: 7 bytes give blocks of 3 and 4.
    table.Open(node, blocks > 1 ? &map : nullptr, [&](quint32 nid, QByteArray& out, NodeBlockMap& rowsMap) {
        out = node.mid(qsizetype(nid % 64));
        rowsMap.Append(0, quint32(out.size() / 2));
        rowsMap.Append(quint32(out.size() / 2), quint32(out.size() - out.size() / 2));
        return store::StoreError::None;
    });
    // At most 100 rows are read, which bounds the time spent on one input.
    for (int r = 0; r < table.RowCount() && r < 100; ++r) {
        table.RowId(r);
        for (const store::TableColumn& c : table.Columns())
            table.CellValue(r, c.tag);
    }
    return 0;
}
