/*
 * Produces the two compressed-RTF forms, each behind a 16-byte header of two sizes, a magic and a
 * CRC. CompressRtf runs an LZ77 search over the dictionary preload followed by the input. It uses
 * hash chains of 3-byte prefixes to find matches of 2 to 17 bytes within the last 4096 positions,
 * and emits groups of eight tokens under a control byte. StoreRtfUncompressed only adds the
 * header.
 */
#include "store/writer/RtfCompressor.h"

#include "store/writer/WriterCodec.h"

#include <vector>

namespace storewriter {
namespace {

constexpr int kDictSize = 4096;
constexpr int kMaxMatch = 17; // four bits of length, plus two
constexpr int kChainLimit = 256;

void PutInt(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The first field counts the payload plus the 12 header bytes after it, so a 100-byte payload
// gives 112.
QByteArray WithHeader(const QByteArray& payload, uint32_t rawSize, const char* magic, uint32_t crc)
{
    QByteArray out;
    PutInt(out, uint32_t(payload.size() + 12));
    PutInt(out, rawSize);
    out.append(magic, 4);
    PutInt(out, crc);
    out.append(payload);
    return out;
}

} // namespace

QByteArray RtfDictionaryPreload()
{
    return QByteArrayLiteral("{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
                             "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
                             "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx");
}

QByteArray CompressRtf(const QByteArray& rtf)
{
    // Positions run over preload + input, so a position's dictionary slot is its value modulo 4096.
    const QByteArray s = RtfDictionaryPreload() + rtf;
    const auto* d = reinterpret_cast<const uint8_t*>(s.constData());
    const int end = int(s.size());
    // head maps a 16-bit hash to the latest position with that hash. prev links each position to
    // the previous one with the same hash.
    std::vector<int> head(1 << 16, -1);
    std::vector<int> prev(size_t(end), -1);
    auto hash = [&](int p) { return ((d[p] << 8) ^ (d[p + 1] << 4) ^ d[p + 2]) & 0xFFFF; };
    auto insert = [&](int p) {
        if (p + 2 < end) {
            const int h = hash(p);
            prev[size_t(p)] = head[size_t(h)];
            head[size_t(h)] = p;
        }
    };
    const int start = int(RtfDictionaryPreload().size());
    // The preload is inserted but never emitted, so the input can match dictionary text from its
    // first byte.
    for (int p = 0; p < start; ++p)
        insert(p);

    QByteArray out;
    int p = start;
    bool done = false;
    while (!done) {
        const qsizetype control = out.size();
        out.append('\0');
        for (int bit = 0; bit < 8; ++bit) {
            if (p >= end) {
                // A reference to the current write slot ends the stream.
                const int token = (p % kDictSize) << 4;
                out[control] = char(uint8_t(out[control]) | (1 << bit));
                out.append(char(token >> 8));
                out.append(char(token & 0xFF));
                done = true;
                break;
            }
            int bestLen = 0;
            int bestPos = 0;
            if (p + 2 < end) {
                int chain = 0;
                // Candidates 4096 or more positions back have left the ring. The walk also stops
                // after 256 links to bound the time. A match may run on into the bytes it is
                // copying.
                for (int q = head[size_t(hash(p))]; q >= 0 && p - q < kDictSize && chain < kChainLimit;
                     q = prev[size_t(q)], ++chain) {
                    int len = 0;
                    while (len < kMaxMatch && p + len < end && d[q + len] == d[p + len])
                        ++len;
                    if (len > bestLen) {
                        bestLen = len;
                        bestPos = q;
                        if (len == kMaxMatch)
                            break;
                    }
                }
            }
            // Hash collisions can yield matches of 0 or 1 bytes, and those fall back to a literal.
            // A token is two bytes, high byte first: a 12-bit slot, then 4 bits of length minus 2.
            if (bestLen >= 2) {
                const int token = ((bestPos % kDictSize) << 4) | (bestLen - 2);
                out[control] = char(uint8_t(out[control]) | (1 << bit));
                out.append(char(token >> 8));
                out.append(char(token & 0xFF));
                // Every covered position is inserted so later matches can start inside this one.
                for (int i = 0; i < bestLen; ++i)
                    insert(p + i);
                p += bestLen;
            } else {
                out.append(char(d[p]));
                insert(p);
                ++p;
            }
        }
    }
    // The CRC covers the compressed payload only, and the raw size is the input's length without
    // the preload.
    return WithHeader(out, uint32_t(rtf.size()), "LZFu", StoreCrc(out));
}

QByteArray StoreRtfUncompressed(const QByteArray& rtf)
{
    return WithHeader(rtf, uint32_t(rtf.size()), "MELA", 0);
}

} // namespace storewriter
