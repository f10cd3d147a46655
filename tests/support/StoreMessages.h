#pragma once
// @short Walks every message of an opened store, folder by folder, handing each one's properties and
// subnodes to a visitor. Header-only so the benchmarks, which link only the core library, can use it.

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

} // namespace testsupport
