#pragma once
// @short Deterministic pseudo-random bytes for test and benchmark data (header-only, so benchmarks can use it).

#include <QByteArray>
#include <cstdint>

namespace testsupport {

/// `size` bytes that look random and are the same for the same seed.
inline QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

} // namespace testsupport
