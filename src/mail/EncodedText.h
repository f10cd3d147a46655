#pragma once
// @short Header text in a declared charset (encoded words, RFC 2231 parameter values) rewritten
// as UTF-8 read through the charset room, so that the library's own decoding reads what
// DecodeText reads; and the hexadecimal escapes these forms and quoted-printable text share.

#include <string>
#include <string_view>

namespace mime {

/// The value of a hexadecimal digit in either case, or -1.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// Appends `byte` as `escape` and two upper-case hexadecimal digits ("=E9", "%E9").
inline void AppendHexEscape(std::string& out, char escape, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += escape;
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

/// Rewrites each run of adjacent encoded words (words with only white space between them) that
/// holds a word in another charset than UTF-8, bytes that are no UTF-8 or that start with a byte
/// order mark, or a padded base64 word followed by another of its charset, as one UTF-8 encoded word of the text DecodeText reads in
/// its words. The words are found as the library's decoder finds them; the bytes of adjacent
/// words in one charset and encoding are read together, as it reads them, but for base64 words
/// each padded word ends its bytes, as its sender meant (the library joins such a run's text
/// before decoding it, and stops at the first padding). Returns false, leaving `out` alone, when
/// no run needs it.
bool MendEncodedWords(std::string_view in, std::string& out);

/// Writes raw 8-bit bytes inside quoted-printable encoded words as the word's escapes, so that an
/// address field reads them once, in the word's charset, as any other field does (the library
/// reads an address field's raw text as UTF-8 or Windows-1252 before it decodes the words).
/// The words are found as MendEncodedWords finds them. Returns false, leaving `out` alone, when
/// no word holds such bytes.
bool EscapeRawBytesInWords(std::string_view in, std::string& out);

/// Rewrites each RFC 2231 parameter value in a declared charset other than UTF-8 (or holding
/// bytes that are no UTF-8, or starting with a byte order mark), also one continued over numbered sections, as one UTF-8 value of the
/// text DecodeText reads in it. Returns false, leaving `out` alone, when no value needs it or the
/// parameter list is not one to rewrite safely (comments, unclosed quotes, ...).
bool MendExtendedParameters(std::string_view in, std::string& out);

} // namespace mime
