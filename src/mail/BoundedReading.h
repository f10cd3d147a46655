#pragma once
// @short Readings of a message file whose work is bounded whatever the file holds: its header alone, or
// its start up to a limit of bytes and of parts. The viewer's list and card read files this way.

#include "mail/MessageReading.h"
#include "mail/MessageScan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gmime/gmime.h>
#include <functional>

/// The most header bytes read; a header block longer than this is read up to here.
inline constexpr qint64 kMaxHeaderBlockBytes = qint64(16) * 1024 * 1024;
/// The most bytes of a message file that a bounded reading looks at.
inline constexpr qint64 kMaxBoundedReadBytes = qint64(32) * 1024 * 1024;

/// The first `maxBytes` of a regular file, or up to and with the empty line that ends its header when
/// `headerOnly`; empty when the file cannot be read. `whole` tells whether that is all of the file. A
/// pipe never blocks.
QByteArray ReadFileStart(const QString& path, qint64 maxBytes, bool headerOnly = false, bool* whole = nullptr);

/// The start of a file up to and with the empty line that ends its header (at most kMaxHeaderBlockBytes).
inline QByteArray ReadHeaderBlockOf(const QString& path)
{
    return ReadFileStart(path, kMaxHeaderBlockBytes, true);
}

/// An address field of a message file as ReadEmlSummary gives it (the message objects' reading),
/// taken from the header alone; empty when the file cannot be read. Never raises.
QString ReadHeaderAddressText(const QString& path, GMimeAddressType type);

/// A message file read from its first kMaxBoundedReadBytes, by the quick scan up to its limit of parts
/// (the parts after it are not walked), else by the message objects. Gives what ReadEmlSummary and
/// GetAttachmentNames give for any file within both limits. Safe on any thread; one reading stays on
/// the thread that made it.
class BoundedMessage
{
public:
    explicit BoundedMessage(const QString& path);

    /// The file held a message that could be read.
    bool IsRead() const { return m_scan || m_message; }
    /// Bytes or parts were left unread: the attachments found may not be all.
    bool Cut() const { return m_cut; }
    /// What was left unread may hold parts that the attachments found leave out: parts past the
    /// limit, or a part that starts in the rest of a file read only from its start. That rest is
    /// searched for the line that starts one, which costs as much as reading the file: not for the
    /// window's thread. `wanted`, when given, is asked between pieces; when it says no, the search
    /// stops and the answer is yes.
    bool PartsMayFollow(const std::function<bool()>& wanted = {}) const;

    /// The summary's leading steps (the date rule, BCC, CC, From, To, Subject); a failed step leaves
    /// the later fields as they were.
    void ReadHeaderFields(EmlSummary& summary) const;
    /// The names the attachment list shows (IMessage::GetListedAttachmentNames); none when the
    /// message cannot be read.
    QStringList AttachmentNames() const;

private:
    mime::MessageScan m_scan;
    mutable IMessage m_message;
    QString m_path;
    bool m_cut = false;
};
