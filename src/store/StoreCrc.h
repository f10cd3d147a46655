#pragma once
// @short The checksum that page and block trailers carry (MS-PST's CRC-32: no pre- or post-inversion).

#include <QtGlobal>

#include <cstddef>

namespace store {

quint32 StoreCrc(const quint8* data, std::size_t size);

} // namespace store
