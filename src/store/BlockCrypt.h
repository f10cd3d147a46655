#pragma once
// @short The two block encodings of personal-folders stores (permutative and cyclic).

#include <QtGlobal>

#include <cstddef>

namespace store {

/// Block encoding named by the store header's bCryptMethod.
enum class CryptMethod : int { None = 0, Permute = 1, Cyclic = 2 };

/// Decodes (or, with `decode` false, encodes) a data block in place. The cyclic encoding is keyed
/// by the block's own BID (its lower 32 bits).
void CryptBlock(quint8* data, std::size_t length, quint32 key, bool decode, CryptMethod method);

} // namespace store

/// Entry point under the exporter's name: 0 on success, -1 for a missing buffer or another method.
int DecryptBlock(quint8* buffer, std::size_t length, quint32 key, bool decode, int method);
