#pragma once
// @short Walks every message of an opened store, folder by folder, handing each one's properties and
// subnodes to a visitor; finds a folder and its messages' nodes. Header-only so the benchmarks, which
// link only the core library, can use it.

#include "export/StoreExporter.h"

#include <QList>

namespace testsupport {

// The message ids of a folder are gathered first, so the visitor may read the store freely.
template <typename Visit>
void ForEachStoreMessage(CStoreExporter& exporter, Visit&& visit)
{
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
            visit(props, subnodes);
        }
    }
}

/// The node id of the first folder named `name`; 0 when there is none.
inline quint32 FolderNamed(const CStoreExporter& exporter, const QString& name)
{
    for (const store::StoreFolder& folder : exporter.StoreFolders())
        if (folder.name == name)
            return folder.nid;
    return 0;
}

/// A message of a folder as the node index walk gives it.
struct FolderMessage {
    quint64 nid = 0;
    quint64 bidData = 0;
    quint64 bidSub = 0;
};

/// The folder's messages in the order the exporter's node index walk finds them.
inline QList<FolderMessage> FolderMessages(CStoreExporter& exporter, quint32 folderNid)
{
    QList<FolderMessage> found;
    exporter.SetMessageHandler([&](quint64 bidData, quint64 nid, quint64 bidSub, int) {
        found.append({nid, bidData, bidSub});
    });
    qint64 bidData = 0;
    qint64 bidSub = 0;
    exporter.WalkNodeTree(qint64(exporter.NodeIndexRoot()), folderNid, false, bidData, bidSub);
    exporter.SetMessageHandler(nullptr);
    return found;
}

} // namespace testsupport
