#pragma once
// @short The Encoding Standard's decoders: bytes in one of its encodings become text as the
// standard's algorithms read them, with its tables, each error one U+FFFD.

#include <QString>
#include <QtGlobal>

namespace mime {

/// The Encoding Standard's encodings that are decoded here (all but "replacement" and the
/// ISO-2022 ones it reads as "replacement"). ISO-8859-8-I reads as ISO-8859-8, GBK as gb18030.
enum class StandardEncoding : unsigned char {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

/// `len` bytes read by the standard's decoder of `encoding`, each error read as one U+FFFD (the
/// standard's "replacement" error mode). A byte order mark is no concern of a decoder: it reads
/// as U+FEFF here, or as what its bytes are in `encoding`.
QString DecodeStandard(StandardEncoding encoding, const char* data, qsizetype len);

} // namespace mime
