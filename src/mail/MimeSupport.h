#pragma once
// @short GMime set-up and the reading rules the message objects share: charsets, bodies,
// attachments, names and dates.

#include "mail/Charsets.h"
#include "mail/GObjectRef.h"
#include "mail/PartRules.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mime {

/// Initialises GMime once per process (any thread may call it first).
void EnsureReady();

/// Larger message files are refused rather than read into memory whole.
inline constexpr qint64 kMaxMessageFileBytes = qint64(512) * 1024 * 1024;

/// What tells one state of a file from another: the file itself, its size and its times.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified {};
    timespec changed {};

    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
               && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
               && changed.tv_nsec == o.changed.tv_nsec;
    }
};

/// The stamp of the regular file at `path`; false when there is none.
bool StampOf(const QString& path, FileStamp& stamp);

/// The whole of a regular file no larger than kMaxMessageFileBytes (a new array), or null (errno
/// saying why) when it cannot be opened, is no regular file or is too large. A FIFO never blocks.
/// The array holds what could be read: less than the stamp's size when a reading failed. `stamp`, when
/// given, receives the stamp of the file read. With `reuse`, the file is read into that array
/// (which then gains a reference) instead of a new one.
GByteArray* ReadRegularFile(const QString& path, FileStamp* stamp = nullptr, GByteArray* reuse = nullptr);

/// Up to `size` bytes read from the open file `fd` (a new array, or `reuse` as ReadRegularFile
/// does), in pieces that let the thread's keep-alive tick; the array holds what could be read.
GByteArray* ReadOpenFile(int fd, qint64 size, GByteArray* reuse = nullptr);

/// The first `maxBytes` of a regular file of any size (a new array, or `reuse` as ReadRegularFile
/// does), or null when it cannot be opened or is no regular file. `whole` tells whether that is all
/// of the file. A FIFO never blocks.
GByteArray* ReadRegularFileStart(const QString& path, qint64 maxBytes, bool* whole, FileStamp* stamp = nullptr,
                                 GByteArray* reuse = nullptr);

/// Where a message's header starts in `data`: after a UTF-8 byte-order mark, and past one line that
/// is no header field (a mailbox separator "From sender date", or the title line that stores put
/// above saved transport headers) when a whole header follows it.
size_t MessageStart(const guint8* data, size_t len);

/// Where the header that starts `data` ends, and whether it lacks the empty line that should end it.
struct HeaderEnd
{
    size_t body = 0;                 ///< where the body starts
    bool emptyLineMissing = false;   ///< the body follows the fields with no empty line between
};

/// Reads the header that starts `data` as mail readers do where the sender left out the empty line
/// after it: the header ends at its empty line, or, when no empty line follows the fields (there is
/// none, or the line before it is no field either), at the first line that is no field; with no
/// field at the start, all of it is body. A field is a name of printable characters without blanks
/// and its colon, or a line folded from one; lines that are no field between fields (fields before
/// them, and fields up to the empty line after them) are passed over, as the parser does.
HeaderEnd FindHeaderEnd(const guint8* data, size_t len);

/// True when the bytes name more multipart types than any real message holds; GMime would take
/// minutes over such a nest.
bool TooManyMultiparts(const guint8* data, size_t len);

/// How much of a message to parse: all of it (`len`), or, when it names more multipart types than
/// TooManyMultiparts allows, up to the line that names one too many, yet never less than its header.
size_t MultipartBound(const guint8* data, size_t len);

/// Decodes quoted-printable text as the library's decoder does: "=XY" with hex digits in either
/// case gives the byte, "=" before a line break joins the lines, any other "=" and the two bytes
/// after it stand as they are, and an escape cut off by the end is dropped. `out` has room for
/// `len` bytes; returns the bytes written.
size_t DecodeQuotedPrintable(const char* in, size_t len, char* out);

/// Parser options used for every message: lenient, UTF-8 then Windows-1252 for raw 8-bit text.
GMimeParserOptions* ParserOptions();

/// Format options for writing: CR LF line ends, RFC 2231 parameters.
GMimeFormatOptions* CrlfFormat();

/// Parses a message from `stream`; empty when the bytes hold no message (nothing, or a file without
/// a header that holds a NUL byte, which no text does). A header without its empty line ends as
/// FindHeaderEnd says; header values (those of attached messages too) are mended as
/// MendHeaderValue says, and a part whose Content-Type names no valid type reads as text/plain with
/// the value's parameters.
GObjectRef<GMimeMessage> ParseMessage(GMimeStream* stream);

/// Whether a Content-Type value begins with "type/subtype" as the library reads it (comments and
/// white space allowed around the parts); when it does not, the library takes the part for
/// application/octet-stream and drops its parameters.
bool HasMediaType(const char* value);

/// A field's text read from its raw value: unfolded, its encoded words decoded.
QString RawHeaderText(GMimeHeader* header);

/// How many fields named `name` (in any case) the object's header holds.
int CountHeaders(GMimeObject* object, const char* name);

/// What a Content-Type value without a valid type stands for (RFC 2045, section 5.2): text/plain,
/// keeping the parameters that follow the first ';' (its name, its charset).
GObjectRef<GMimeContentType> InvalidTypeAsText(const char* value);

/// Mends a raw header value before the library decodes it, so that it reads as its sender meant:
/// - raw 8-bit bytes inside a quoted-printable encoded word are written as its escapes
///   (EscapeRawBytesInWords);
/// - encoded words in another charset than UTF-8 or starting with a byte order mark, and runs of
///   base64 words in one charset with a padded word before their last, are rewritten as read
///   through DecodeText (MendEncodedWords),
///   and so, in a Content-Type or Content-Disposition `field`, are RFC 2231 parameter values
///   (MendExtendedParameters): the library would read them with its own tables, and stop at the
///   first padding;
/// - text that is UTF-8 but for a few bad bytes (more whole UTF-8 characters than bad bytes) has
///   each bad byte replaced by U+FFFD, where the library would read all of it as Windows-1252;
/// - 8-bit text that is not UTF-8 is read as Windows-1252 (DecodeWindows1252), where the library
///   would read a byte Windows leaves unassigned as '?'.
/// Returns false, leaving `out` alone, when the value needs no mending.
bool MendHeaderValue(std::string_view in, std::string& out, std::string_view field = {});

/// Text from GMime's UTF-8 strings (null gives the empty string).
inline QString FromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

/// The addresses of a list as a reader shows them.
QString AddressListText(InternetAddressList* list);

/// The header name of an address type ("From", "To", ...); null for an unknown type.
const char* AddressHeaderName(GMimeAddressType type);

/// Decoded display text of one address header ("To", "Cc", ...): the addresses as a reader shows
/// them, or the header's decoded text when it names no address.
QString AddressHeaderText(GMimeMessage* message, GMimeAddressType type);

/// Decoded subject.
QString SubjectText(GMimeMessage* message);

/// The message's own plain or HTML body part, or null.
GMimePart* FindBodyPart(GMimeObject* root, bool html);

/// The decoded, charset-converted text of a body part.
QString PartText(GMimePart* part);

/// Decoded content bytes of a part of `type` as text: HTML as DecodeHtml reads it, other text
/// in its charset parameter (DecodeText).
QString ContentText(const char* data, qsizetype len, GMimeContentType* type);

/// The parts a reader calls attachments, in message order (named or not; never the bodies).
std::vector<GMimeObject*> CollectAttachments(GMimeMessage* message);

/// File name of a part: Content-Disposition filename, else Content-Type name (both decoded).
QString PartFileName(GMimeObject* part);

/// Date of the newest Received header that carries one, as an OLE date; 0 when there is none.
double ReceivedOleDate(GMimeMessage* message);

/// The Date header as an OLE date; 0 when it is missing or cannot be read.
double SentOleDate(GMimeMessage* message);

/// A date header's value as an OLE date; 0 when it is missing or cannot be read.
double HeaderDateToOleDate(const char* value);

/// The date after the last ';' of a Received header's value; false when there is none.
bool ReceivedHeaderDate(const char* value, double& date);

/// A GDateTime as an OLE date in local time.
double GDateTimeToOleDate(GDateTime* date);

/// The parent multipart of `part` within `root`, or null (also when `part` is the root).
GMimeMultipart* ParentOf(GMimeObject* root, GMimeObject* part);

} // namespace mime
