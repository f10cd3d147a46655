#pragma once
// @short The message objects: an internet message, its body parts and their fields, and a byte
// stream, as reference-counted value handles over GMime. A handle is empty or shares one object;
// any member called on an empty handle raises ComError(E_POINTER). Members raise ComError on
// failure; the raw_/get_/put_ forms return the HRESULT instead, for the calls made "direct".

#include "mail/ComError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

enum ConnectModeEnum { adModeUnknown = 0 };
enum StreamOpenOptionsEnum { adOpenStreamUnspecified = -1 };
enum SaveOptionsEnum { adSaveCreateNotExist = 1, adSaveCreateOverWrite = 2 };

namespace mailobjects {
struct StreamData;
struct MessageData;
struct PartCell;
struct FieldsData;
struct PartsData;
} // namespace mailobjects

class IBodyPart;
class IBodyParts;
class IMessage;

/// A byte stream (binary only). Created closed; Open makes it an empty, writable stream.
class Stream
{
public:
    Stream() = default;
    /// A new, closed stream object.
    static Stream Create();

    explicit operator bool() const { return d != nullptr; }
    bool operator==(const Stream& o) const { return d == o.d; }

    /// Opens the stream empty (no source, mode unknown, options unspecified).
    void Open();
    HRESULT raw_Open() noexcept;
    void Close();
    /// Replaces the content by the bytes of a regular file; position 0.
    void LoadFromFile(const QString& path);
    /// Writes the whole content to a file (option 2 replaces an existing file, 1 refuses it).
    void SaveToFile(const QString& path, SaveOptionsEnum options = adSaveCreateNotExist);
    qint64 GetSize() const;
    HRESULT get_Size(qint64* size) const;
    qint64 GetPosition() const;
    void PutPosition(qint64 position);
    /// Up to `count` bytes from the position (all the rest for a negative count).
    QByteArray Read(qint64 count = -1);
    /// Writes at the position, growing the stream as needed.
    void Write(const QByteArray& bytes);
    /// Commits the content to the body part the stream came from (no effect otherwise).
    void Flush();

private:
    friend class IBodyPart;
    friend class IDataSource;
    friend class IMessage;
    std::shared_ptr<mailobjects::StreamData> d;
};

/// One field of a message or body part, by its schema name.
class Field
{
public:
    Field() = default;
    explicit operator bool() const { return d != nullptr; }

    QString GetName() const;
    /// The pending value when one was put, else the current one (a string; a double OLE date for
    /// urn:schemas:httpmail:date; invalid when the field is absent).
    QVariant GetValue() const;
    /// Puts a value (a string, or for the date field a QDateTime or a double OLE date); it takes
    /// effect when the collection is updated.
    void PutValue(const QVariant& value);
    HRESULT put_Value(const QVariant& value);

private:
    friend class Fields;
    std::shared_ptr<mailobjects::FieldsData> d;
    QString m_name;
};

/// The fields of a message or body part. Known names: urn:schemas:mailheader:<header name>
/// (content-type, content-transfer-encoding, content-id, content-disposition, subject, from, ...)
/// and, for the message, urn:schemas:httpmail:date.
class Fields
{
public:
    Fields() = default;
    explicit operator bool() const { return d != nullptr; }

    /// The field of that name; an unknown name raises ComError(E_ITEM_NOT_FOUND).
    Field GetItem(const QString& name) const;
    /// Commits every value put since the last update, in the order they were put.
    void Update();
    HRESULT raw_Update();

private:
    friend class IBodyPart;
    friend class IMessage;
    std::shared_ptr<mailobjects::FieldsData> d;
};

/// A body part of a message (the message's own root part included).
class IBodyPart
{
public:
    IBodyPart() = default;
    explicit operator bool() const { return d != nullptr; }

    /// The child parts (an empty collection for a part that is not multipart).
    IBodyParts GetBodyParts() const;
    Fields GetFields() const;
    /// Adds an empty child at a 1-based position (-1 appends); a part that is not multipart
    /// becomes multipart/mixed first.
    IBodyPart AddBodyPart(long index = -1);
    /// The part's decoded content as an open stream; Flush puts what was written back into the part.
    Stream GetDecodedContentStream();
    /// The part's file name (Content-Disposition filename, else Content-Type name), decoded.
    QString GetFileName() const;

private:
    friend class IBodyParts;
    friend class IMessage;
    std::shared_ptr<mailobjects::MessageData> m;
    std::shared_ptr<mailobjects::PartCell> d;
};

/// A collection of body parts: a part's children, or a message's attachments.
class IBodyParts
{
public:
    IBodyParts() = default;
    explicit operator bool() const { return d != nullptr; }

    long GetCount() const;
    HRESULT get_Count(long* count) const;
    /// The part at a 1-based index; outside the collection raises ComError(E_INVALID_INDEX).
    IBodyPart GetItem(long index) const;
    void DeleteAll();
    HRESULT raw_DeleteAll();

private:
    friend class IBodyPart;
    friend class IMessage;
    std::shared_ptr<mailobjects::PartsData> d;
};

/// Opens a message object on a source.
class IDataSource
{
public:
    IDataSource() = default;
    explicit operator bool() const { return m != nullptr; }

    /// Replaces the message by the one the stream holds; the interface name must be "_Stream".
    /// Bytes that do not form a message raise ComError(E_FAIL) and leave the message as it was.
    void OpenObject(const Stream& source, const QString& interfaceName);

private:
    friend class IMessage;
    std::shared_ptr<mailobjects::MessageData> m;
};

/// An internet message. Header texts come back decoded; dates are OLE dates in local time.
class IMessage
{
public:
    IMessage() = default;
    /// A new, empty message object.
    static IMessage Create();

    explicit operator bool() const { return m != nullptr; }
    bool operator==(const IMessage& o) const { return m == o.m; }

    IDataSource GetDataSource() const;

    /// True when the bytes named more multipart types than the parser builds, so that the message
    /// was read only up to the line that names one too many: parts after it are missing.
    bool PartsCut() const;

    QString GetBCC() const;
    void PutBCC(const QString& bcc);
    QString GetCC() const;
    void PutCC(const QString& cc);
    QString GetFrom() const;
    void PutFrom(const QString& from);
    QString GetTo() const;
    void PutTo(const QString& to);
    QString GetSubject() const;
    void PutSubject(const QString& subject);

    /// Date of the newest Received header that carries one; 0 when none does.
    double GetReceivedTime() const;
    HRESULT get_ReceivedTime(double* date) const;
    /// The Date header; 0 when it is missing or cannot be read.
    double GetSentOn() const;
    HRESULT get_SentOn(double* date) const;

    QString GetTextBody() const;
    QString GetHTMLBody() const;
    /// Replaces the plain or HTML body (UTF-8, quoted-printable); an empty text removes it.
    void PutTextBody(const QString& text);
    HRESULT put_TextBody(const QString& text);
    void PutHTMLBody(const QString& html);
    HRESULT put_HTMLBody(const QString& html);

    /// The attachments in message order (named or not).
    IBodyParts GetAttachments() const;
    HRESULT get_Attachments(IBodyParts* attachments) const;
    /// The names the attachment list shows: every named attachment, then the parts a reader would
    /// not otherwise find, under names made for them (mime::ListedAttachmentNames).
    QStringList GetListedAttachmentNames() const;
    /// The message's root body part.
    IBodyPart GetBodyPart() const;
    Fields GetFields() const;
    /// The whole message in its internet form, CR LF line ends, as an open stream at position 0.
    Stream GetStream() const;

private:
    friend class IDataSource;
    std::shared_ptr<mailobjects::MessageData> m;
};
