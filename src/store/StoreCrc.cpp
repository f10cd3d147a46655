/*
 * Computes the store's CRC-32 from a 256-entry table built at compile time from the reflected
 * polynomial 0xEDB88320, starting from 0.
 */
#include "store/StoreCrc.h"

#include <array>

namespace store {

namespace {

constexpr std::array<quint32, 256> MakeTable()
{
    std::array<quint32, 256> table {};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kTable = MakeTable();

} // namespace

quint32 StoreCrc(const quint8* data, std::size_t size)
{
    quint32 crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace store
