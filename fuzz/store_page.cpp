// Fuzzes the store opener and the node-and-block layer: header, B-tree pages, blocks, data trees,
// subnode blocks, and the property contexts read through them.

#include "store/StoreReader.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {
QString SpillFolder()
{
    // Static, so every input's spill files share one folder that is removed at exit.
    static QTemporaryDir dir(QDir::tempPath() + "/fuzz-store-page-XXXXXX");
    return dir.path();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    store::CStoreReader reader;
    reader.SetSpillFolder(SpillFolder());
    // Any input the opener refuses ends here; only an opened store reaches the folder and node
    // walks.
    if (reader.OpenMemory(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))) != store::StoreError::None)
        return 0;
    const store::CNodeDatabase& db = reader.Database();
    QList<store::StoreFolder> folders;
    reader.ReadFolders(folders);
    for (const store::StoreFolder& f : folders) {
        reader.EnumerateFolderMessages(f.nid, [&](const store::NodeEntry& n) {
            CPropList props;
            CSubnodeTable subnodes;
            reader.ReadNode(n.nid, props, subnodes);
            props.GetString(0x0037, true);
            props.Clear();
            return true;
        });
    }
    int nodes = 0;
    // A second walk over the raw nodes, apart from the folders: each node's data with its block
    // map, its subnode table and the data of at most eight subnodes, the callback answering false
    // after 64 nodes.
    db.EnumerateNodes([&](const store::NodeEntry& n) {
        QByteArray bytes;
        NodeBlockMap map;
        db.ReadNodeData(n.bidData, bytes, &map);
        CSubnodeTable subnodes;
        db.ReadSubnodeTable(n.bidSub, subnodes);
        for (int i = 0; i < subnodes.Count() && i < 8; ++i) {
            quint64 sub = 0;
            db.ReadSubnodeData(subnodes, quint32(subnodes.Nid(i)), bytes, &sub);
        }
        return ++nodes < 64;
    });
    QList<store::NamedPropEntry> names;
    // The name-to-id map and the store name are read last, after every node walk.
    reader.ReadNameToIdMap(names);
    reader.StoreName();
    return 0;
}
