#pragma once
// @short The one place where bytes in a labelled charset become text: each label read with the
// decoder mail readers and browsers use for it (the common superset its senders write).

#include <QString>
#include <QtGlobal>
#include <string_view>

namespace mime {

/// `len` bytes in the charset `label` names, read as mail readers and browsers read that label:
/// the Latin-1 labels as Windows-1252, GB 2312 and GBK as GB18030, EUC-KR as Windows-949,
/// Shift_JIS as its Windows form, ISO-2022-JP with the NEC and IBM rows, TIS-620 and ISO-8859-11
/// as Windows-874, ISO-8859-9 as Windows-1254, the Mac charsets by their names. No label, an
/// ASCII label or an unknown one reads as UTF-8 when the bytes are valid UTF-8, else as
/// Windows-1252. A byte the charset does not define reads as U+FFFD.
QString DecodeText(const char* data, qsizetype len, const char* label);

/// Whether `label` names UTF-8.
bool IsUtf8Label(std::string_view label);

} // namespace mime
