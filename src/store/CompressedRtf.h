#pragma once
// @short Undoes the compression of a message's stored RTF body (LZFu, or the uncompressed "MELA" form).

#include <QByteArray>
#include <QString>

#include <optional>

/// Compression types of a compressed-RTF value's header.
constexpr quint32 kRtfCompressed = 0x75465A4C;   // "LZFu"
constexpr quint32 kRtfUncompressed = 0x414C454D; // "MELA"

/// The RTF held in a compressed-RTF value, or nothing when the value is refused (shorter than its
/// 16-byte header, or of an unknown compression type). A compressed stream is decoded up to its
/// end-of-stream reference, or as far as its bytes reach when it is damaged; an uncompressed one is
/// copied. The result never exceeds the header's raw size.
std::optional<QByteArray> DecompressRtfData(const char* bytes, qint64 length);

/// Writes the RTF held in a compressed-RTF value to `path` (replacing a file there). False, and no
/// file created, when the value is refused; false, with `failure` saying why and nothing left,
/// when the file cannot be written whole.
bool DecompressRtf(const char* bytes, qint64 length, const QString& path, QString* failure = nullptr);
