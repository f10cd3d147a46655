#pragma once
// @short Checksums, signatures and block encodings of the personal-folders store layout, write side.

#include <QByteArray>
#include <cstdint>

namespace storewriter {

/// The store's weak CRC-32: reflected polynomial 0xEDB88320, no pre- or post-inversion.
uint32_t StoreCrc(const char* data, size_t size, uint32_t crc = 0);
inline uint32_t StoreCrc(const QByteArray& data) { return StoreCrc(data.constData(), size_t(data.size())); }

/// Signature of a block or page: the low word of (ib ^ bid) folded with its high word.
uint16_t BlockSignature(uint64_t ib, uint64_t bid);

/// Permutative encoding (crypt method 1) of a data block, in place.
void EncodePermutative(QByteArray& data);
/// Cyclic encoding (crypt method 2) keyed by the low 32 bits of the block id; its own inverse.
void EncodeCyclic(QByteArray& data, uint32_t key);
/// Inverse of EncodePermutative; the tests use it to check the tables round-trip.
void DecodePermutative(QByteArray& data);

} // namespace storewriter
