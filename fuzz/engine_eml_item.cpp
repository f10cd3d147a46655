// An arbitrary message file as the engine takes it into a store: read through GMime into a store
// message (attached messages included) and laid out as a store's node, in memory.
#include "EmlItem.h"

#include "store/writer/StoreItems.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    storewriter::SMessage message;
    if (!engine::MessageFromEml(bytes, message))
        return 0;
    storewriter::CNdbWriter ndb(storewriter::EStoreLayout::Unicode64, storewriter::EStoreEncoding::Permutative);
    storewriter::CStoreItems items(ndb);
    storewriter::SSubnodeIds ids;
    ndb.AddImage(items.MessageImage(message, ids));
    return 0;
}
