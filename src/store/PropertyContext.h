#pragma once
// @short Property contexts (PC): the BTH of (wPropId, wPropType, dwValueHnid) records read into a CPropList.

#include "store/Heap.h"
#include "store/PropList.h"
#include "store/StoreFormat.h"

#include <QString>

#include <functional>

namespace store {

/// Gives the data of one of the node's subnodes.
using SubnodeReader = std::function<StoreError(quint32 nid, QByteArray& out)>;

/// Property records of a PC, in record order.
struct PcRecord {
    quint16 id;
    quint16 type;
    quint32 valueHnid;
};

/// The records of a PC; fails when the data is not a heap with a PC's client signature and a BTH of
/// 2-byte keys and 6-byte entries.
StoreError ReadPcRecords(const CHeapOnNode& heap, QList<PcRecord>& out);

/// True when a value of this type is held in dwValueHnid itself.
bool IsInlineType(quint16 type);

/// Reads a PC into `list`: inline values, heap values and subnode values (the latter into spill
/// files `spillFolder` + NewGuidString() + ".Bin"). With `headerOnly` the only subnode value read is
/// the transport headers (0x007D).
StoreError ReadPropertyContext(const QByteArray& data, const NodeBlockMap* map, CPropList& list,
                               const SubnodeReader& subnodes, const QString& spillFolder, bool headerOnly);

/// Writes `bytes` into a new spill file in `folder` (private to the user); empty text on failure.
QString WriteSpillFile(const QString& folder, const QByteArray& bytes);

} // namespace store
