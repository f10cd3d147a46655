/*
 * Decodes compressed-RTF values. The 16-byte header holds the compressed size, raw size and
 * compression type. LZFu streams are expanded through a 4096-byte ring dictionary primed with a
 * fixed RTF prefix. DecompressRtfData decodes into memory and DecompressRtf writes that result to
 * a file. CPropList::SaveRtfBody fetches a binary property and passes its bytes to DecompressRtf.
 */
#include "store/CompressedRtf.h"

#include "platform/WholeFiles.h"
#include "store/PropList.h"


#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kHeaderSize = 16;
constexpr int kDictionarySize = 4096;
constexpr char kInitialDictionary[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr int kInitialDictionarySize = sizeof(kInitialDictionary) - 1;
static_assert(kInitialDictionarySize == 207);

quint32 ReadU32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Little-endian regardless of host: the bytes 01 02 00 00 read as 0x201.
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// LZFu: control bytes whose bits, least significant first, mark dictionary references (1) and
// literals (0); a reference is a big-endian u16 of 12 bits offset and 4 bits length - 2.
QByteArray DecodeLzfu(const unsigned char* in, qint64 size, qint64 rawSize)
{
    std::array<unsigned char, kDictionarySize> dict {};
    // Writing continues at 207, right after the prefix, and references are offsets into this same
    // ring.
    std::memcpy(dict.data(), kInitialDictionary, kInitialDictionarySize);
    int writePos = kInitialDictionarySize;

    QByteArray out;
    // At most 17 bytes come out of every two stream bytes; never trust the header's size for memory.
    out.reserve(qsizetype(std::min<qint64>(rawSize, size * 9)));
    auto put = [&](unsigned char byte) {
        dict[size_t(writePos)] = byte;
        // The write position wraps at 4096, so the ring always holds the most recent 4096 bytes.
        writePos = (writePos + 1) % kDictionarySize;
        out.append(char(byte));
    };

    qint64 i = 0;
    while (i < size) {
        const unsigned char control = in[i++];
        for (int bit = 0; bit < 8; ++bit) {
            // Output stops at rawSize even in the middle of a control byte.
            if (out.size() >= rawSize)
                return out;
            if (control & (1u << bit)) {
                if (i + 2 > size)
                    return out;
                // The bytes 0x0C 0xF3 give ref 0x0CF3, that is offset 0xCF (207) and count 3 + 2 =
                // 5.
                const int ref = int(in[i]) << 8 | int(in[i + 1]);
                i += 2;
                const int offset = ref >> 4;
                if (offset == writePos)
                    return out; // the end-of-stream reference
                const int count = (ref & 0xF) + 2;
                for (int j = 0; j < count && out.size() < rawSize; ++j)
                    put(dict[size_t((offset + j) % kDictionarySize)]);
            } else {
                if (i >= size)
                    return out;
                put(in[i++]);
            }
        }
    }
    return out;
}

} // namespace

std::optional<QByteArray> DecompressRtfData(const char* bytes, qint64 length)
{
    if (!bytes || length < kHeaderSize)
        return std::nullopt;
    const qint64 compSize = ReadU32(bytes);
    const qint64 rawSize = ReadU32(bytes + 4);
    const quint32 compType = ReadU32(bytes + 8);
    const auto* stream = reinterpret_cast<const unsigned char*>(bytes + kHeaderSize);
    const qint64 available = length - kHeaderSize;

    // An uncompressed value is copied from after the header, cut to rawSize or to what the buffer
    // holds, whichever is smaller.
    if (compType == kRtfUncompressed)
        return QByteArray(reinterpret_cast<const char*>(stream), qsizetype(std::min(rawSize, available)));
    if (compType != kRtfCompressed)
        return std::nullopt;
    // COMPSIZE counts the bytes after itself: the three further header fields and the stream.
    const qint64 streamSize = std::clamp<qint64>(compSize - (kHeaderSize - 4), 0, available);
    // With COMPSIZE 40 the stream is 28 bytes. A COMPSIZE under 12 leaves none, and one past the
    // buffer is cut to available, so the decoder reads only inside the value.
    return DecodeLzfu(stream, streamSize, rawSize);
}

bool DecompressRtf(const char* bytes, qint64 length, const QString& path, QString* failure)
{
    const std::optional<QByteArray> rtf = DecompressRtfData(bytes, length);
    if (!rtf)
        return false;
    return WriteWholeFile(path, *rtf, failure);
}

bool CPropList::SaveRtfBody(quint16 id, const QString& path, QString* failure) const
{
    const PropEntry* entry = Find(id);
    // A missing or non-binary property gives false without touching failure.
    if (!entry || entry->type != PT_BINARY)
        return false;
    const std::optional<QByteArray> bytes = GetBytes(id);
    if (!bytes) {
        // A failed read is explained only for an entry that has a spill path.
        if (failure && !entry->spillPath.isEmpty())
            *failure = ReadFailure();
        return false;
    }
    // An empty value is false before any decoding.
    if (bytes->isEmpty())
        return false;
    return DecompressRtf(bytes->constData(), bytes->size(), path, failure);
}
