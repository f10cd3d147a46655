#pragma once
// @short Reading message files: a file into a message object, the summary the list shows, the
// attachment names, the sender of a block of transport headers, and a stream appended to a file.

#include "mail/ComError.h"
#include "mail/MessageObjects.h"
#include "mail/OleDate.h"
#include "platform/Guid.h"

#include <QString>
#include <QStringList>

namespace mime {
class MessageScan;
}

/// The fields the message list and the preview show for one message file. The caller decides the
/// starting values; fields the reading does not reach keep them.
struct EmlSummary
{
    QString BCC;
    QString CC;
    QString From;
    QString To;
    QString HTMLBody;
    QString TextBody;
    QString Subject;
    double Date = kNoOleDate;   ///< OLE date, local time
};

/// The message a file holds; empty when the file cannot be read or holds no message. Raises
/// ComError only when the stream or message object cannot be created.
IMessage LoadMessageFromFile(const QString& path);

/// The message a file holds, read whole: a file that cannot be read whole raises ComError
/// (E_FILE_ERROR, its detail saying why); bytes that form no message give an empty message object.
IMessage ReadWholeMessageFile(const QString& path);

/// Fills `summary` from the file: the date (received, else sent when the received year is before
/// 1900), then BCC, CC, From, To, Subject, HTML body and text body, each stored as soon as read.
/// Never raises.
void ReadEmlSummary(const QString& path, EmlSummary& summary);

/// The summary's leading steps on a loaded message: the date rule, then BCC, CC, From, To and
/// Subject, each stored as soon as read. Raises ComError on the step that fails.
void ReadEmlHeaderFields(IMessage& message, EmlSummary& summary);

/// The same steps on a message read by a quick scan (which cannot fail).
void ReadEmlHeaderFields(const mime::MessageScan& scan, EmlSummary& summary);

/// Appends the names the attachment list shows for the file (IMessage::GetListedAttachmentNames)
/// to `names` (which is not cleared). Never raises.
void GetAttachmentNames(const QString& path, QStringList& names);

/// The From of a block of transport headers, read through a temporary file in `folder` (a path
/// ending in a separator); each character goes to the file as its low 8 bits. Empty on failure;
/// when the file could not be written or read back whole, `failure` (when given) says why. Never
/// raises.
QString GetSenderFromHeaders(const QString& folder, const QString& headerText, QString* failure = nullptr);

/// Appends the whole stream and then CR LF to `targetPath` (created when missing), by way of the
/// part file "temp12as.part" in `folder`; false, with `failure` (when given) saying why, when it
/// could not be appended whole (the target is then as it was). Raises ComError only from reading
/// the stream's size.
bool AppendStreamToFile(const QString& folder, const QString& targetPath, Stream stream, QString* failure = nullptr);
