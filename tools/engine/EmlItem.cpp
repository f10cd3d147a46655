/*
 * Turns an item's files into an SMessage for the store writer. ReadItemFiles checks the item
 * folder, reads the header and the RTF body, and opens the message file. It hands the open
 * descriptor to an ItemFiles, which owns it and closes it later. MessageFromItemFiles then reads
 * the whole file and parses it with GMime; Fill copies its headers, bodies and attachments, and
 * ApplyItemHeader adds the header's fields. Fill and AddAttachment call each other, so an attached
 * message becomes an embedded SMessage one level deeper, up to kMaxEmbedding.
 */
#include "EmlItem.h"

#include "ItemProperties.h"
#include "platform/WholeFiles.h"

#include "mail/MimeSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace storewriter;

namespace engine {
namespace {

/// Attached messages nested deeper than this are kept as message files.
constexpr int kMaxEmbedding = 16;
// Bit 0 of the item header's messageFlags; when set, the message counts as read.
constexpr int kReadFlag = 0x01;

// Appends one SRecipient of the given type for each mailbox in list, using the address as the name
// when there is none. Groups are opened and their members added, up to mime::kMaxDepth levels;
// past that, a group's members are dropped. A null list adds nothing.
void AddRecipients(InternetAddressList* list, int type, QList<SRecipient>& out, int depth)
{
    const int count = list ? internet_address_list_length(list) : 0;
    for (int i = 0; i < count; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
            // A group without members is how a name without an address is written: it stays a
            // recipient by that name.
            const QString name = mime::FromUtf8(internet_address_get_name(a)).trimmed();
            if ((!members || internet_address_list_length(members) == 0) && !name.isEmpty())
                out.append({name, QString(), type});
            else if (depth < mime::kMaxDepth)
                AddRecipients(members, type, out, depth + 1);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(a))
            continue;
        const QString email = mime::FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
        const QString name = mime::FromUtf8(internet_address_get_name(a)).trimmed();
        out.append({name.isEmpty() ? email : name, email, type});
    }
}

// A leaf part gives only the content from its data wrapper, without its headers, or an empty array
// when it has no content. Any other object is written whole, with headers, in CRLF format. The
// bytes are copied out before the memory stream is released.
QByteArray ObjectBytes(GMimeObject* object)
{
    auto mem = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new());
    if (GMIME_IS_PART(object)) {
        if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object)))
            g_mime_data_wrapper_write_to_stream(content, mem.get());
    } else {
        g_mime_object_write_to_stream(object, mime::CrlfFormat(), mem.get());
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

// Gives "media/subtype", for example "image/png", or an empty string when the object has no
// content type.
QString MimeType(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QString();
    return mime::FromUtf8(g_mime_content_type_get_media_type(type)) + QLatin1Char('/')
           + mime::FromUtf8(g_mime_content_type_get_media_subtype(type));
}

// Takes over `bytes` (the parsed message reads its parts from them).
GObjectRef<GMimeMessage> Parse(GByteArray* bytes)
{
    auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_byte_array(bytes));
    // Parsing starts at the offset mime::MessageStart returns, through a substream that runs from
    // there to the end. Input that mime::TooManyMultiparts rejects gives an empty reference and is
    // never parsed.
    const size_t start = mime::MessageStart(bytes->data, bytes->len);
    if (mime::TooManyMultiparts(bytes->data + start, bytes->len - start))
        return {};
    auto view = GObjectRef<GMimeStream>::Adopt(g_mime_stream_substream(stream.get(), gint64(start), gint64(bytes->len)));
    return mime::ParseMessage(view.get());
}

GObjectRef<GMimeMessage> Parse(const QByteArray& bytes)
{
    // The bytes are copied because the overload above takes over its GByteArray; the caller's
    // QByteArray is left untouched.
    GByteArray* copy = g_byte_array_sized_new(guint(bytes.size()));
    g_byte_array_append(copy, reinterpret_cast<const guint8*>(bytes.constData()), guint(bytes.size()));
    return Parse(copy);
}

// A file attachment that is a message of its own: the exporter hands attached messages over as
// ".eml" files.
bool LooksLikeMessage(GMimeMessage* m)
{
    // Any one of the three headers is enough; bytes that parse but carry none of them stay a plain
    // file.
    GMimeObject* o = GMIME_OBJECT(m);
    return g_mime_object_get_header(o, "From") || g_mime_object_get_header(o, "Subject")
           || g_mime_object_get_header(o, "Date");
}

void Fill(GMimeMessage* msg, SMessage& out, int depth);

// A message part, or a leaf named "*.eml" whose bytes parse as a message, becomes an embedded
// SMessage filled at depth + 1 while depth is below kMaxEmbedding. Otherwise the attachment keeps
// raw bytes.
void AddAttachment(GMimeObject* part, const QString& html, SMessage& out, int depth)
{
    SAttachment a;
    a.filename = mime::PartFileName(part);
    a.mimeType = MimeType(part);
    // When the filename and the content id are both "logo.png", the id is cleared unless the HTML
    // contains "cid:logo.png" in any letter case.
    a.contentId = mime::FromUtf8(g_mime_object_get_content_id(part));
    // The exporter names every part by its file name when it has no id of its own.
    if (!a.contentId.isEmpty() && a.contentId == a.filename
        && !html.contains(QLatin1String("cid:") + a.contentId, Qt::CaseInsensitive))
        a.contentId.clear();

    GMimeMessage* inner = nullptr;
    // Keeps the parsed .eml alive until the function returns, because inner points into it.
    GObjectRef<GMimeMessage> parsed;
    if (GMIME_IS_MESSAGE_PART(part)) {
        inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    } else if (GMIME_IS_PART(part) && a.filename.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) {
        a.data = ObjectBytes(part);
        parsed = Parse(a.data);
        if (parsed && LooksLikeMessage(parsed.get())) {
            inner = parsed.get();
            // Drops the ".eml", so "Report.eml" is filed as "Report".
            a.filename.chop(4);
        }
    }
    if (inner && depth < kMaxEmbedding) {
        auto embedded = std::make_shared<SMessage>();
        Fill(inner, *embedded, depth + 1);
        a.embedded = embedded;
        // An embedded message carries no bytes or type of its own; its SMessage holds the content.
        a.data.clear();
        a.mimeType.clear();
    } else if (a.data.isEmpty()) {
        // Reached when there is no message or the nesting limit is hit. An .eml leaf read above
        // already holds its bytes and is not read again.
        a.data = inner ? ObjectBytes(GMIME_OBJECT(inner)) : ObjectBytes(part);
    }
    out.attachments.append(a);
}

// The first From mailbox becomes the sender; when there is none, the From header's text becomes
// the name. From uses type 0, and To, Cc and Bcc use types 1, 2 and 3. The date is kept in UTC and
// the message id is wrapped in angle brackets.
void Fill(GMimeMessage* msg, SMessage& out, int depth)
{
    out.subject = mime::SubjectText(msg);
    QList<SRecipient> from;
    AddRecipients(g_mime_message_get_from(msg), 0, from, 0);
    if (!from.isEmpty()) {
        out.senderEmail = from.front().email;
        out.senderName = from.front().name;
    } else {
        out.senderName = mime::AddressHeaderText(msg, GMIME_ADDRESS_TYPE_FROM);
    }
    AddRecipients(g_mime_message_get_addresses(msg, GMIME_ADDRESS_TYPE_TO), 1, out.recipients, 0);
    AddRecipients(g_mime_message_get_addresses(msg, GMIME_ADDRESS_TYPE_CC), 2, out.recipients, 0);
    AddRecipients(g_mime_message_get_addresses(msg, GMIME_ADDRESS_TYPE_BCC), 3, out.recipients, 0);
    if (GDateTime* date = g_mime_message_get_date(msg))
        out.submitTime = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), QTimeZone::utc());
    if (const char* id = g_mime_message_get_message_id(msg))
        out.messageId = QLatin1Char('<') + mime::FromUtf8(id) + QLatin1Char('>');

    GMimeObject* root = g_mime_message_get_mime_part(msg);
    out.body = mime::PartText(mime::FindBodyPart(root, false));
    out.html = mime::PartText(mime::FindBodyPart(root, true));
    // A message without a body of its own is handed over with a few blanks as its page.
    if (out.html.trimmed().isEmpty())
        out.html.clear();
    // Attachments come after out.html is set, because AddAttachment checks content ids against
    // that HTML.
    for (GMimeObject* part : mime::CollectAttachments(msg))
        AddAttachment(part, out.html, out, depth);
}

// Subtracting kFileTimeUnixEpoch and dividing by 10000 turns 100-nanosecond units into
// milliseconds since the epoch, so the offset plus 10,000,000 gives one second past it. Zero,
// negative values and anything up to half the offset give an invalid QDateTime, which
// ApplyItemHeader ignores.
QDateTime FromFileTime(qint64 fileTime)
{
    constexpr qint64 kFileTimeUnixEpoch = 116444736000000000LL;
    if (fileTime <= kFileTimeUnixEpoch / 2)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch((fileTime - kFileTimeUnixEpoch) / 10000, QTimeZone::utc());
}

// Stores reason when error is not null and always returns false, so each failing check ends in a
// single return statement.
bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Compares canonical paths, which resolve symbolic links and ".." and come out empty for a missing
// path, so nothing missing is ever inside. The added slash keeps "/w/item2/b.rtf" out of
// "/w/item", and it also means a folder is not inside itself.
bool InsideFolder(const QString& path, const QString& folder)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString dir = QFileInfo(folder).canonicalFilePath();
    return !file.isEmpty() && !dir.isEmpty() && file.startsWith(dir + QLatin1Char('/'));
}

} // namespace

// Returns false for empty or unparsable bytes and leaves message as it was. Otherwise Fill sets
// its fields at depth 0.
bool MessageFromEml(const QByteArray& eml, SMessage& message)
{
    if (eml.isEmpty())
        return false;
    mime::EnsureReady();
    const GObjectRef<GMimeMessage> parsed = Parse(eml);
    if (!parsed)
        return false;
    Fill(parsed.get(), message, 0);
    return true;
}

// The class, the read state and the RTF are always overwritten, but only a valid delivery time
// replaces message.deliveryTime.
void ApplyItemHeader(const ItemHeader& header, const QByteArray& rtf, SMessage& message)
{
    message.messageClass = header.messageClass;
    message.read = (header.messageFlags & kReadFlag) != 0;
    const QDateTime delivered = FromFileTime(header.deliveryTime);
    if (delivered.isValid())
        message.deliveryTime = delivered;
    message.rtf = rtf;
    AddItemProperties(header.kindWord, ReadItemFields(header.itemText), message);
}

// The checks run in order: an absolute folder path, a readable header, an RTF body inside the
// folder and within kMaxRtfBytes, then a regular, non-empty message file no larger than
// mime::kMaxMessageFileBytes. Any failure returns a reason and leaves files as it was.
bool ReadItemFiles(const QString& itemFolder, const QString& headerFile, ItemFiles& files, QString* error)
{
    const QFileInfo folder(itemFolder);
    if (itemFolder.isEmpty() || !folder.isAbsolute())
        return Fail(error, QStringLiteral("The item folder does not exist."));
    std::optional<ItemHeader> header = ReadItemHeaderFile(headerFile);
    if (!header)
        return Fail(error, QStringLiteral("The item header file could not be read."));
    QByteArray rtf;
    if (!header->rtfBodyPath.isEmpty()) {
        // The exporter writes the RTF body beside the message file; a path elsewhere is not followed.
        if (!InsideFolder(header->rtfBodyPath, itemFolder))
            return Fail(error, QStringLiteral("The item's RTF body lies outside its folder."));
        const std::optional<QByteArray> bytes = ReadWholeFile(header->rtfBodyPath, nullptr, kMaxRtfBytes);
        if (!bytes)
            return Fail(error, QStringLiteral("The item's RTF body could not be read."));
        rtf = *bytes;
    }
    // Non-blocking, so that a FIFO in the message file's place cannot stall the engine.
    const int fd = ::open(QFile::encodeName(QDir(itemFolder).filePath(kEngineEmlFile)).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // When the open fails, the reason given depends on whether the folder exists as a directory.
    if (fd < 0)
        return Fail(error, folder.isDir() ? QStringLiteral("The item's message file could not be read.")
                                          : QStringLiteral("The item folder does not exist."));
    struct stat st {};
    // fstat checks the opened descriptor itself, so the file checked is the file later read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > mime::kMaxMessageFileBytes || st.st_size == 0) {
        ::close(fd);
        return Fail(error, QStringLiteral("The item's message file is empty or no message file."));
    }
    // Assigning a fresh ItemFiles first closes any descriptor files already held, through the move
    // assignment.
    files = ItemFiles();
    files.header = std::move(*header);
    files.rtf = std::move(rtf);
    files.emlFd = fd;
    files.emlSize = st.st_size;
    return true;
}

// Takes files by value, so its descriptor is closed when the function returns, on every path.
// message is replaced only on success, because the result is built in read and moved over at the
// end.
bool MessageFromItemFiles(ItemFiles files, SMessage& message, QString* error)
{
    mime::EnsureReady();
    const QString unreadable = QStringLiteral("The item's message file could not be read as a message.");
    if (files.emlFd < 0 || files.emlSize <= 0)
        return Fail(error, unreadable);
    GByteArray* bytes = mime::ReadOpenFile(files.emlFd, files.emlSize);
    // Only the whole file is the item: one that reads short is refused, never filed as it reads.
    if (qint64(bytes->len) != files.emlSize) {
        g_byte_array_unref(bytes);
        return Fail(error, QStringLiteral("The item's message file could not be read whole."));
    }
    // The parsed message reads its parts from the bytes, and frees them with itself.
    const GObjectRef<GMimeMessage> parsed = Parse(bytes);
    if (!parsed)
        return Fail(error, unreadable);
    SMessage read;
    Fill(parsed.get(), read, 0);
    ApplyItemHeader(files.header, files.rtf, read);
    message = std::move(read);
    return true;
}

// Leaves other with -1 and size 0, so only one object ever closes the descriptor.
ItemFiles::ItemFiles(ItemFiles&& other) noexcept
    : header(std::move(other.header))
    , rtf(std::move(other.rtf))
    , emlFd(std::exchange(other.emlFd, -1))
    , emlSize(std::exchange(other.emlSize, 0))
{
}

ItemFiles& ItemFiles::operator=(ItemFiles&& other) noexcept
{
    // Without this check, a self-move would close the very descriptor it keeps.
    if (this != &other) {
        if (emlFd >= 0)
            ::close(emlFd);
        header = std::move(other.header);
        rtf = std::move(other.rtf);
        emlFd = std::exchange(other.emlFd, -1);
        emlSize = std::exchange(other.emlSize, 0);
    }
    return *this;
}

ItemFiles::~ItemFiles()
{
    if (emlFd >= 0)
        ::close(emlFd);
}

// The second step runs only when ReadItemFiles succeeds, and the open descriptor moves into it
// with files.
bool ReadItem(const QString& itemFolder, const QString& headerFile, SMessage& message, QString* error)
{
    ItemFiles files;
    return ReadItemFiles(itemFolder, headerFile, files, error)
           && MessageFromItemFiles(std::move(files), message, error);
}

} // namespace engine
