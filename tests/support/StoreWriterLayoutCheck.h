#pragma once
// @short A strict walk over a built store's pages and blocks: checksums, signatures, allocation maps, tree shapes.

#include <QByteArray>
#include <QStringList>

namespace storewritertest {

struct SLayoutReport {
    QStringList problems;     // every rule the file breaks
    int cycles = 0;           // pages or blocks reached again while descending
    int nbtLevels = 0;
    int bbtLevels = 0;
    int nodes = 0;
    int blocks = 0;
    int xblocks = 0;
    int xxblocks = 0;
    int slblocks = 0;
    int siblocks = 0;
    int maxHeapBlocks = 0;    // most blocks one node's heap spans
    int multiLevelBths = 0;   // BTHs with index levels
    int allocationMaps = 0;
};

SLayoutReport CheckLayout(const QByteArray& file);

} // namespace storewritertest
