#pragma once
// @short On-disk structures of personal-folders stores, with the two layouts as traits types.

#include <QtGlobal>

#include <cstring>

namespace store {

enum class Layout { Ansi32, Unicode64 };

/// Typed failures of the reader; callers decide at the edge what each one means.
enum class StoreError {
    None,
    CannotOpen,
    ReadFailed,
    NotAStore,          // wrong magic or too short for a header
    UnknownClient,      // client magic neither "SM" nor "SO"
    UnsupportedVersion, // wVer other than 14, 15 or 23 (4 KiB-page stores included)
    UnknownEncoding,
    BadPage,            // wrong page type, counts or level
    NotFound,
    BadBlock,           // block too large, beyond the end or of the wrong kind
    TooDeep,            // a descent that does not fall, or a reference back to an ancestor
    TooLarge,           // data beyond what the store can hold
    NotAHeap,
    BadHeapId,
    IoError,
};

const char* StoreErrorText(StoreError e);

inline quint16 ReadU16(const quint8* p) { return quint16(p[0] | (p[1] << 8)); }
inline quint32 ReadU32(const quint8* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline quint64 ReadU64(const quint8* p) { return quint64(ReadU32(p)) | (quint64(ReadU32(p + 4)) << 32); }

constexpr quint32 kPageSize = 512;
constexpr quint8 kPtypeBBT = 0x80;
constexpr quint8 kPtypeNBT = 0x81;
constexpr quint8 kBtypeDataTree = 0x01; // XBLOCK / XXBLOCK
constexpr quint8 kBtypeSubnode = 0x02;  // SLBLOCK / SIBLOCK
constexpr quint64 kBidInternal = 0x2;   // bit 1 of a BID marks a data-tree or subnode block
constexpr quint32 kMaxBlockSize = 65536;

// Node id types (low five bits of a NID).
constexpr quint32 kNidTypeHid = 0x00;
constexpr quint32 kNidTypeNormalFolder = 0x02;
constexpr quint32 kNidTypeSearchFolder = 0x03;
constexpr quint32 kNidTypeNormalMessage = 0x04;
constexpr quint32 kNidTypeAttachment = 0x05;
constexpr quint32 kNidTypeHierarchyTable = 0x0D;
constexpr quint32 kNidTypeContentsTable = 0x0E;
constexpr quint32 kNidTypeAssocContentsTable = 0x0F;
constexpr quint32 kNidTypeAttachmentTable = 0x11;
constexpr quint32 kNidTypeRecipientTable = 0x12;
constexpr quint32 kNidMessageStore = 0x21;
constexpr quint32 kNidNameToIdMap = 0x61;
constexpr quint32 kNidRootFolder = 0x122;
constexpr quint32 kNidAttachmentTable = 0x671;
constexpr quint32 kNidRecipientTable = 0x692;
inline quint32 NidType(quint64 nid) { return quint32(nid) & 0x1F; }

/// HEADER: the fields the reader needs, at their offsets in each layout.
struct HeaderFields {
    static constexpr quint32 kMagic = 0x4E444221;     // "!BDN"
    static constexpr quint16 kClientPst = 0x4D53;     // "SM"
    static constexpr quint16 kClientOst = 0x4F53;     // "SO"
    static constexpr int kMagicOffset = 0;
    static constexpr int kClientOffset = 8;
    static constexpr int kVersionOffset = 10;
    static constexpr int kSize = 564;                 // enough for either layout's fields
};

/// The 32-bit layout (wVer 14 or 15).
struct Ansi32 {
    static constexpr Layout kLayout = Layout::Ansi32;
    static constexpr int kBidSize = 4;
    // HEADER / ROOT
    static constexpr int kNbtRootIb = 188;
    static constexpr int kBbtRootIb = 196;
    static constexpr int kCryptMethod = 461;
    // BTPAGE trailer fields
    static constexpr int kEntriesArea = 496;
    static constexpr int kCEnt = 496, kCEntMax = 497, kCbEnt = 498, kCLevel = 499, kPtype = 500;
    // PAGETRAILER: ptypeRepeat, and dwCRC over the bytes before the trailer
    static constexpr int kPtypeRepeat = 501, kPageCrc = 508, kPageCrcCovers = 500;
    // BLOCKTRAILER: cb u16, wSig u16, bid u32, dwCRC u32
    static constexpr int kBlockTrailer = 12;
    static quint16 TrailerCb(const quint8* t) { return ReadU16(t); }
    static quint64 TrailerBid(const quint8* t) { return ReadU32(t + 4); }
    static quint32 TrailerCrc(const quint8* t) { return ReadU32(t + 8); }
    static constexpr int kIndexEntMax = 41, kIndexEntSize = 12; // BTENTRY and BBTENTRY
    static constexpr int kNodeLeafEntMax = 31, kNodeLeafEntSize = 16;
    // BTENTRY
    static quint64 BtKey(const quint8* e) { return ReadU32(e); }
    static quint64 BtIb(const quint8* e) { return ReadU32(e + 8); }
    // BBTENTRY
    static quint64 BbtBid(const quint8* e) { return ReadU32(e); }
    static quint64 BbtIb(const quint8* e) { return ReadU32(e + 4); }
    static quint16 BbtCb(const quint8* e) { return ReadU16(e + 8); }
    // NBTENTRY
    static quint32 NbtNid(const quint8* e) { return ReadU32(e); }
    static quint64 NbtBidData(const quint8* e) { return ReadU32(e + 4); }
    static quint64 NbtBidSub(const quint8* e) { return ReadU32(e + 8); }
    static quint32 NbtParent(const quint8* e) { return ReadU32(e + 12); }
    // XBLOCK / XXBLOCK entries
    static constexpr int kTreeHeader = 8;
    static quint64 Bid(const quint8* p) { return ReadU32(p); }
    // SLBLOCK / SIBLOCK
    static constexpr int kSubHeader = 4;
    static constexpr int kSlEntrySize = 12, kSiEntrySize = 8;
    static quint32 SlNid(const quint8* e) { return ReadU32(e); }
    static quint64 SlBidData(const quint8* e) { return ReadU32(e + 4); }
    static quint64 SlBidSub(const quint8* e) { return ReadU32(e + 8); }
    static quint64 SiBid(const quint8* e) { return ReadU32(e + 4); }
};

/// The 64-bit layout (wVer 23).
struct Unicode64 {
    static constexpr Layout kLayout = Layout::Unicode64;
    static constexpr int kBidSize = 8;
    static constexpr int kNbtRootIb = 224;
    static constexpr int kBbtRootIb = 240;
    static constexpr int kCryptMethod = 513;
    static constexpr int kEntriesArea = 488;
    static constexpr int kCEnt = 488, kCEntMax = 489, kCbEnt = 490, kCLevel = 491, kPtype = 496;
    static constexpr int kPtypeRepeat = 497, kPageCrc = 500, kPageCrcCovers = 496;
    // BLOCKTRAILER: cb u16, wSig u16, dwCRC u32, bid u64
    static constexpr int kBlockTrailer = 16;
    static quint16 TrailerCb(const quint8* t) { return ReadU16(t); }
    static quint32 TrailerCrc(const quint8* t) { return ReadU32(t + 4); }
    static quint64 TrailerBid(const quint8* t) { return ReadU64(t + 8); }
    static constexpr int kIndexEntMax = 20, kIndexEntSize = 24;
    static constexpr int kNodeLeafEntMax = 15, kNodeLeafEntSize = 32;
    static quint64 BtKey(const quint8* e) { return ReadU64(e); }
    static quint64 BtIb(const quint8* e) { return ReadU64(e + 16); }
    static quint64 BbtBid(const quint8* e) { return ReadU64(e); }
    static quint64 BbtIb(const quint8* e) { return ReadU64(e + 8); }
    static quint16 BbtCb(const quint8* e) { return ReadU16(e + 16); }
    static quint32 NbtNid(const quint8* e) { return ReadU32(e); }
    static quint64 NbtBidData(const quint8* e) { return ReadU64(e + 8); }
    static quint64 NbtBidSub(const quint8* e) { return ReadU64(e + 16); }
    static quint32 NbtParent(const quint8* e) { return ReadU32(e + 24); }
    static constexpr int kTreeHeader = 8;
    static quint64 Bid(const quint8* p) { return ReadU64(p); }
    static constexpr int kSubHeader = 8;
    static constexpr int kSlEntrySize = 24, kSiEntrySize = 16;
    static quint32 SlNid(const quint8* e) { return ReadU32(e); }
    static quint64 SlBidData(const quint8* e) { return ReadU64(e + 8); }
    static quint64 SlBidSub(const quint8* e) { return ReadU64(e + 16); }
    static quint64 SiBid(const quint8* e) { return ReadU64(e + 8); }
};

} // namespace store
