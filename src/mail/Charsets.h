#pragma once
// @short The one place where bytes in a labelled charset become text: each label read with the
// decoder mail readers and browsers use for it (the common superset its senders write).

#include <QString>
#include <QtGlobal>
#include <string_view>

namespace mime {

/// `len` bytes in the charset `label` names, read as mail readers and browsers read that label.
/// Every label of the Encoding Standard's table is known (white space around it and case do not
/// matter) and read by the Standard's decoder of its encoding, with the Standard's tables
/// (mail/EncodingDecoders): the Latin-1 labels as Windows-1252, GB 2312 and GBK as gb18030,
/// TIS-620 and ISO-8859-11 as Windows-874, ISO-8859-9 as Windows-1254, each sequence a decoder
/// cannot read as one U+FFFD and a byte after it that may start the next one read again.
/// ISO-2022-KR and ISO-2022-CN, which the Standard would show as one U+FFFD, are decoded
/// through the system's converters, as are other labels they know. No label, an ASCII label, an
/// unknown one, and the Standard's labels that name no charset the system can read (HZ,
/// "replacement") read as UTF-8 when the bytes are valid UTF-8 (NUL bytes included), else as
/// Windows-1252. A byte order mark at the start (UTF-8, UTF-16LE, UTF-16BE) decides over the
/// label, as in the Standard's "decode", and is not part of the text.
QString DecodeText(const char* data, qsizetype len, const char* label);

/// `len` bytes read as Windows-1252, whatever they start with: for bytes that carry no label of
/// their own (raw 8-bit header text), which no byte order mark can overrule.
QString DecodeWindows1252(const char* data, qsizetype len);

/// The text of an HTML body whose Content-Type names `label` (null or empty for none): the
/// charset of a byte order mark at its start; else the label's charset when the label is a known
/// one; else UTF-8 when the bytes are valid UTF-8 and not all ASCII; else the charset a <meta> in
/// the head declares, found by the Encoding Standard's prescan (<meta charset>, or
/// <meta http-equiv="Content-Type" content="...charset=...">, a UTF-16 one read as UTF-8); else
/// Windows-1252. The prescan reads the whole head, not only its first 1,024 bytes, so that
/// comments, style blocks and a title before the <meta> do not hide it: up to the <body> start
/// tag, and at most the first 1 MB. It reads tags as tags: a <body> or <meta> in a comment, in an
/// attribute value or in the content of a script, style, title, textarea, xmp, iframe, noembed or
/// noframes element is none. Its cost grows with the head's length alone.
QString DecodeHtml(const char* data, qsizetype len, const char* label);

/// Whether the bytes start with a byte order mark (UTF-8, UTF-16LE, UTF-16BE), which decides how
/// DecodeText and DecodeHtml read them.
bool HasByteOrderMark(const char* data, qsizetype len);

/// Whether `label` names UTF-8.
bool IsUtf8Label(std::string_view label);

/// Whether `label` names ISO-2022-JP.
bool IsIso2022JpLabel(std::string_view label);

/// Whether the bytes are valid UTF-8; NUL bytes are.
bool IsUtf8(const char* data, qsizetype len);

/// The length of bytes cut at a limit without a UTF-8 character the cut left unfinished at their
/// end, so that a shown part of a body reads in the charset the whole body reads in.
qsizetype LengthWithoutCutCharacter(const char* data, qsizetype len);

} // namespace mime
