#pragma once
// @short GMime set-up and the reading rules the message objects share: charsets, bodies,
// attachments, names and dates.

#include "mail/GObjectRef.h"

#include <QByteArray>
#include <QString>
#include <gmime/gmime.h>
#include <vector>

namespace mime {

/// Initialises GMime once per process (any thread may call it first).
void EnsureReady();

/// Parser options used for every message: lenient, UTF-8 then Windows-1252 for raw 8-bit text.
GMimeParserOptions* ParserOptions();

/// Format options for writing: CR LF line ends, RFC 2231 parameters.
GMimeFormatOptions* CrlfFormat();

/// Parses a message from `stream`; empty when the bytes do not start like a message.
GObjectRef<GMimeMessage> ParseMessage(GMimeStream* stream);

/// `len` bytes in `charset` as text; no or an unknown charset means UTF-8 when the bytes are valid
/// UTF-8, else Windows-1252.
QString DecodeText(const char* data, qsizetype len, const char* charset);

/// Text from GMime's UTF-8 strings (null gives the empty string).
inline QString FromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

/// Decoded display text of one address header ("To", "Cc", ...): the addresses as a reader shows
/// them, or the header's decoded text when it names no address.
QString AddressHeaderText(GMimeMessage* message, GMimeAddressType type);

/// Decoded subject.
QString SubjectText(GMimeMessage* message);

/// The message's own plain or HTML body part, or null.
GMimePart* FindBodyPart(GMimeObject* root, bool html);

/// The decoded, charset-converted text of a body part.
QString PartText(GMimePart* part);

/// The parts a reader calls attachments, in message order (named or not; never the bodies).
std::vector<GMimeObject*> CollectAttachments(GMimeMessage* message);

/// File name of a part: Content-Disposition filename, else Content-Type name (both decoded).
QString PartFileName(GMimeObject* part);

/// Date of the newest Received header that carries one, as an OLE date; 0 when there is none.
double ReceivedOleDate(GMimeMessage* message);

/// The Date header as an OLE date; 0 when it is missing or cannot be read.
double SentOleDate(GMimeMessage* message);

/// A GDateTime as an OLE date in local time.
double GDateTimeToOleDate(GDateTime* date);

/// The parent multipart of `part` within `root`, or null (also when `part` is the root).
GMimeMultipart* ParentOf(GMimeObject* root, GMimeObject* part);

/// Deepest nesting that the walks over a message follow.
inline constexpr int kMaxDepth = 64;

} // namespace mime
