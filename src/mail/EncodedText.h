#pragma once
// @short Header text in a declared charset (encoded words, RFC 2231 parameter values) rewritten
// as UTF-8 read through the charset room, so that the library's own decoding reads what
// DecodeText reads.

#include <string>
#include <string_view>

namespace mime {

/// Rewrites each run of adjacent encoded words (words with only white space between them) that
/// holds a word in another charset than UTF-8, or bytes that are no UTF-8, as one UTF-8 encoded
/// word of the text DecodeText reads in its words. The words are found as the library's decoder
/// finds them, and the bytes of adjacent words in one charset and encoding are read together, as
/// it reads them. Returns false, leaving `out` alone, when no run needs it.
bool MendEncodedWords(std::string_view in, std::string& out);

/// Rewrites each RFC 2231 parameter value in a declared charset other than UTF-8 (or holding
/// bytes that are no UTF-8), also one continued over numbered sections, as one UTF-8 value of the
/// text DecodeText reads in it. Returns false, leaving `out` alone, when no value needs it or the
/// parameter list is not one to rewrite safely (comments, unclosed quotes, ...).
bool MendExtendedParameters(std::string_view in, std::string& out);

} // namespace mime
