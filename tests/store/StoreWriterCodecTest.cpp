// Checksums, block encodings and the compressed-RTF writer.

#include "support/StoreWriterTools.h"

#include "store/StoreCrc.h"
#include "store/writer/RtfCompressor.h"
#include "store/writer/WriterCodec.h"

#include <gtest/gtest.h>

using namespace storewriter;

namespace {

// Reads the four bytes from at as a little-endian unsigned number: bytes 01 02 00 00 give 0x201,
// which is 513.
uint32_t Le32(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16)
        | (uint32_t(uint8_t(b[at + 3])) << 24);
}

// A plain decoder written from the format's description, independent of the compressor.
QByteArray Decompress(const QByteArray& stream)
{
    // The dictionary starts with the preload and is padded with zero bytes to 4096, the ring that
    // every offset and the write position wrap in; decoding starts after the 16-byte header of
    // four 32-bit fields that the tests below read.
    QByteArray dict = RtfDictionaryPreload();
    dict.resize(4096, '\0');
    int write = int(RtfDictionaryPreload().size());
    QByteArray out;
    int p = 16;
    while (p < stream.size()) {
        // Each control byte governs the next eight items, lowest bit first: a set bit means a
        // two-byte reference, a clear bit a literal byte.
        const uint8_t control = uint8_t(stream[p++]);
        for (int bit = 0; bit < 8; ++bit) {
            // A stream that ends inside a group returns what was decoded so far rather than
            // reading past the end.
            if (p >= stream.size())
                return out;
            if (control & (1 << bit)) {
                if (p + 1 >= stream.size())
                    return out;
                // The reference is big-endian: the high 12 bits give a dictionary offset and the
                // low 4 bits the length less two, so token 0x1234 copies 6 bytes from offset
                // 0x123.
                const int token = (uint8_t(stream[p]) << 8) | uint8_t(stream[p + 1]);
                p += 2;
                const int offset = token >> 4;
                // A reference to the current write position is read as the end of the stream.
                if (offset == write)
                    return out;
                // Each byte is written back before the next one is read, so a match that starts
                // just behind the write position repeats what it has just produced, as a long run
                // of one letter needs.
                for (int i = 0; i < (token & 15) + 2; ++i) {
                    const char c = dict[(offset + i) % 4096];
                    out.append(c);
                    dict[write] = c;
                    write = (write + 1) % 4096;
                }
            } else {
                const char c = stream[p++];
                out.append(c);
                dict[write] = c;
                write = (write + 1) % 4096;
            }
        }
    }
    return out;
}

TEST(StoreWriterCodec, CrcIsTheStoresUnconditionedCrc32)
{
    EXPECT_EQ(StoreCrc(QByteArray("123456789")), 0x2DFD2D88u);
    EXPECT_EQ(StoreCrc(QByteArray()), 0u);
    // Eight bytes at a time, at any start and length, gives what the reader's byte-by-byte
    // checksum gives, and a checksum carried on from one piece to the next gives the whole one.
    QByteArray data(300, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + 7) ^ (i >> 3));
    // Starts 0 to 8 cover every offset against an eight-byte stride; sizes step by one up to 40
    // and then by 37, giving 0 to 40, 77, 114 and so on while the piece fits in 300 bytes.
    for (int start = 0; start < 9; ++start) {
        for (int size = 0; start + size <= data.size(); size += (size < 40 ? 1 : 37)) {
            const char* p = data.constData() + start;
            const uint32_t whole = StoreCrc(p, size_t(size));
            ASSERT_EQ(whole, store::StoreCrc(reinterpret_cast<const quint8*>(p), size_t(size))) << start << " " << size;
            // The checksum of the first third seeds the rest: for size 77 the cut is 25, and the
            // remaining 52 bytes carried on from it must give the whole value.
            const size_t cut = size_t(size) / 3;
            ASSERT_EQ(StoreCrc(p + cut, size_t(size) - cut, StoreCrc(p, cut)), whole) << start << " " << size;
        }
    }
}

TEST(StoreWriterCodec, SignatureFoldsOffsetAndId)
{
    // Equal offset and id give zero, and with id zero the two 16-bit halves of the offset are
    // xored together.
    EXPECT_EQ(BlockSignature(0x4600, 0x4600), 0);
    EXPECT_EQ(BlockSignature(0x12345678, 0), uint16_t(0x1234 ^ 0x5678));
}

TEST(StoreWriterCodec, EncodingsRoundTripAndChangeTheBytes)
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    QByteArray permuted = all;
    EncodePermutative(permuted);
    EXPECT_NE(permuted, all);
    // Sorting compares the byte multisets; since the input holds each value once, so must the
    // output.
    QByteArray sorted = permuted;
    std::sort(sorted.begin(), sorted.end());
    QByteArray sortedAll = all;
    std::sort(sortedAll.begin(), sortedAll.end());
    EXPECT_EQ(sorted, sortedAll); // a permutation
    DecodePermutative(permuted);
    EXPECT_EQ(permuted, all);

    QByteArray cyclic = all;
    EncodeCyclic(cyclic, 0x10004);
    QByteArray otherKey = all;
    EncodeCyclic(otherKey, 0x10008);
    EXPECT_NE(cyclic, all);
    EXPECT_NE(cyclic, otherKey);
    // Encoding again with the same key restores the input, so one call serves as both encoder and
    // decoder, while a different key gives different bytes.
    EncodeCyclic(cyclic, 0x10004);
    EXPECT_EQ(cyclic, all);
}

TEST(StoreWriterRtf, DecoderReadsThePublishedSample)
{
    const QByteArray sample = QByteArray::fromHex(
        "2d0000002b0000004c5a4675f1c5c7a703000a00726370673132354232 0af32068656c0900206277 05b06c647d0a800fa0");
    EXPECT_EQ(Decompress(sample), QByteArray("{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"));
    EXPECT_EQ(Le32(sample, 12), StoreCrc(sample.mid(16)));
}

TEST(StoreWriterRtf, CompressedFormRoundTripsWithHeaderAndCrc)
{
    const QByteArray text = QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Some text, some more text.\\par}");
    const std::vector<QByteArray> inputs {
        QByteArray(),
        QByteArray("{"),
        text,
        QByteArray(10000, 'a'),              // long overlapping matches
        storewritertest::Pattern(20000, 3),  // no matches; the dictionary wraps several times
        text.repeated(3000),                 // 240 KB of repeats
    };
    for (const QByteArray& in : inputs) {
        const QByteArray c = CompressRtf(in);
        ASSERT_GE(c.size(), 16);
        // The first field counts the bytes after itself, the second is the uncompressed size, and
        // the CRC at 12 covers everything after the 16-byte header, even for empty input.
        EXPECT_EQ(Le32(c, 0), uint32_t(c.size() - 4));
        EXPECT_EQ(Le32(c, 4), uint32_t(in.size()));
        EXPECT_EQ(c.mid(8, 4), QByteArray("LZFu"));
        EXPECT_EQ(Le32(c, 12), StoreCrc(c.mid(16)));
        EXPECT_EQ(Decompress(c), in) << "input of " << in.size() << " bytes";
    }
    // A match covers at most 17 bytes with two, so repeats shrink to about an eighth.
    EXPECT_LT(CompressRtf(text.repeated(3000)).size(), text.size() * 3000 / 7);
}

TEST(StoreWriterRtf, StoredFormKeepsTheBytes)
{
    const QByteArray text("{\\rtf1 stored}");
    const QByteArray s = StoreRtfUncompressed(text);
    // The first field again counts the bytes after itself, 12 header bytes plus the text, so this
    // 14-byte text gives 26; the CRC field stays zero.
    EXPECT_EQ(Le32(s, 0), uint32_t(text.size() + 12));
    EXPECT_EQ(Le32(s, 4), uint32_t(text.size()));
    EXPECT_EQ(s.mid(8, 4), QByteArray("MELA"));
    EXPECT_EQ(Le32(s, 12), 0u);
    EXPECT_EQ(s.mid(16), text);
}

} // namespace
