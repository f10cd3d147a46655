#pragma once
// @short A quick reading of a message file held in memory: the fields the list and the preview
// show, found by scanning the bytes for header blocks and boundary lines instead of building the
// message object. It reads what the full parser reads; a message whose shape it is not sure of is
// left to the full parser.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include "mail/MimeSupport.h"

#include <gmime/gmime.h>
#include <memory>

namespace mime {

struct ScannedMessage;

/// What a scan does with a message of more parts than it walks.
enum class PartLimit
{
    LeaveToParser,   ///< gives up, so that the full parser reads every part
    Cut              ///< reads the parts up to the limit; those after it are not walked
};

class MessageScan
{
public:
    MessageScan();
    ~MessageScan();
    MessageScan(MessageScan&&) noexcept;
    MessageScan& operator=(MessageScan&&) noexcept;

    /// Reads the message file at `path`. False when the file cannot be read (not a regular file,
    /// too large, unreadable) or its message is one to leave to the full parser; then nothing of it
    /// is kept.
    bool ScanFile(const QString& path, PartLimit limit = PartLimit::LeaveToParser);

    /// Scans a message in `bytes` (the whole file as read). False when the message is one to leave
    /// to the full parser.
    bool Scan(const QByteArray& bytes, PartLimit limit = PartLimit::LeaveToParser);

    /// Reads the first `maxBytes` of the file at `path` (all of it when it is shorter; `whole` tells
    /// which), as ScanFile reads a whole file.
    bool ScanFileStart(const QString& path, qint64 maxBytes, PartLimit limit, bool* whole);

    /// True when the message has more parts than the scan walks and it read only those up to the limit.
    bool PartsCut() const;

    /// Where the scanned bytes ended: how many there were, and the delimiters ("--boundary") of the
    /// multiparts still open there, outermost first, but for those inside a named attached message. In a
    /// file read only from its start, any further part of the message's own begins with a line of
    /// one of these delimiters.
    struct OpenEnd
    {
        qint64 bytes = 0;
        QList<QByteArray> delimiters;
    };
    OpenEnd OpenAtEnd() const;

    /// The state of the file that ScanFile read.
    const FileStamp& Stamp() const { return m_stamp; }

    /// True after a scan that succeeded.
    explicit operator bool() const { return m_message != nullptr; }

    /// Date of the newest Received header that carries one, as an OLE date; 0 when there is none.
    double ReceivedOleDate() const;
    /// The Date header as an OLE date; 0 when it is missing or cannot be read.
    double SentOleDate() const;
    /// Decoded display text of an address header, as `AddressHeaderText` gives it.
    QString AddressText(GMimeAddressType type) const;
    /// Decoded subject.
    QString Subject() const;
    /// The decoded, charset-converted text of the message's own plain or HTML body.
    QString BodyText(bool html) const;
    /// The names the attachment list shows (PartRules::ListedAttachments).
    QStringList ListedAttachmentNames() const;

private:
    bool ScanBytes(GByteArray* bytes, PartLimit limit);   // takes the array over

    std::unique_ptr<ScannedMessage> m_message;
    FileStamp m_stamp;
};

} // namespace mime
