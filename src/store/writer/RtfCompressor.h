#pragma once
// @short Compressed-RTF writer: the "LZFu" compressed form and the "MELA" stored form, each with its header.

#include <QByteArray>

namespace storewriter {

/// Text the compression dictionary starts with (207 bytes).
QByteArray RtfDictionaryPreload();

/// LZ77-style compression against a 4 KiB ring dictionary, with the header's CRC over the payload.
QByteArray CompressRtf(const QByteArray& rtf);

/// The uncompressed form: same header, magic "MELA", no CRC, raw bytes.
QByteArray StoreRtfUncompressed(const QByteArray& rtf);

} // namespace storewriter
