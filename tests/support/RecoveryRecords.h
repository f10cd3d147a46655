#pragma once
// @short Fills an exporter's recovery tables with messages of one folder and their data blocks, as a
// recovery scan would have found them. Header-only, like the store helpers beside it.

#include "export/StoreExporter.h"
#include "support/StoreMessages.h"

#include <QList>

namespace testsupport {

/// The tables name each message under `folderNid` in the order given, with the lost mark beside it
/// (0 when `lostMarks` is shorter) and its data block located through the store's own block index.
/// False when a block cannot be found or a table refuses its records.
inline bool FillRecoveryTables(CStoreExporter& exporter, quint64 folderNid, const QList<FolderMessage>& messages,
                               const QList<qint32>& lostMarks = {})
{
    QByteArray nids, datas, subs, parents, lost, bids, offsets, sizes;
    const auto put = [](QByteArray& to, quint64 value, int size) {
        to.append(reinterpret_cast<const char*>(&value), size);
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const FolderMessage& m = messages.at(i);
        qint64 offset = 0;
        qint64 size = 0;
        if (!exporter.LookupBlock(qint64(exporter.BlockIndexRoot()), qint64(m.bidData), offset, size))
            return false;
        put(nids, m.nid, 8);
        put(datas, m.bidData, 8);
        put(subs, m.bidSub, 8);
        put(parents, folderNid, 8);
        put(lost, quint32(lostMarks.value(i, 0)), 4);
        put(bids, m.bidData, 8);
        put(offsets, quint64(offset), 8);
        put(sizes, quint64(size), 8);
    }
    CRecoveryTables& t = exporter.RecoveryTables();
    return t.Stream(CRecoveryTables::MessageNid).Attach(nullptr, 8, 8, nids)
           && t.Stream(CRecoveryTables::MessageBidData).Attach(nullptr, 8, 8, datas)
           && t.Stream(CRecoveryTables::MessageBidSub).Attach(nullptr, 8, 8, subs)
           && t.Stream(CRecoveryTables::MessageParent).Attach(nullptr, 8, 8, parents)
           && t.Stream(CRecoveryTables::MessageLost).Attach(nullptr, 4, 4, lost)
           && t.Stream(CRecoveryTables::BlockBid).Attach(nullptr, 8, 8, bids)
           && t.Stream(CRecoveryTables::BlockOffset).Attach(nullptr, 8, 8, offsets)
           && t.Stream(CRecoveryTables::BlockSize).Attach(nullptr, 8, 8, sizes);
}

} // namespace testsupport
