// Feeds arbitrary bytes to the compressed-RTF decoder as a stored RTF value.
#include "store/CompressedRtf.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const std::optional<QByteArray> rtf = DecompressRtfData(bytes, qint64(size));
    if (rtf && size >= 16) {
        // Never more than the header's raw size, nor more than 17 bytes per two stream bytes.
        const quint32 rawSize = quint32(data[4]) | quint32(data[5]) << 8 | quint32(data[6]) << 16
                                | quint32(data[7]) << 24;
        if (quint64(rtf->size()) > rawSize || quint64(rtf->size()) > quint64(size) * 9)
            std::abort();
    }
    return 0;
}
