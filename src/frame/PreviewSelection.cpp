/*
 * Carries a selected message from the list row to the preview in three steps. BeginSelectedMessage
 * shows the date and swaps the copy name kept in `lastCopy`. ReadSelectedMessage does the file
 * work through IPreviewFiles. FinishSelectedMessage shows To and the attachment names, then
 * navigates. The steps share nothing but the values they pass along, and ShowSelectedMessage runs
 * all three in a row. CPreviewFiles does the real file work: copies go to the user's private
 * folder, and reads are bounded.
 */
#include "frame/PreviewSelection.h"

#include "frame/ListingCells.h"
#include "frame/PreviewCopy.h"
#include "mail/BoundedReading.h"
#include "platform/FileNames.h"
#include "platform/Guid.h"

#include <unistd.h>

PreviewCopies BeginSelectedMessage(const QString& dateText, QString& lastCopy, IPreviewFiles& files,
                                   IPreviewTarget& preview)
{
    preview.SetDate(dateText);
    // The previous name is taken before `lastCopy` is overwritten. When NewCopyName gives an empty
    // name, `lastCopy` becomes empty, so the next selection removes nothing.
    PreviewCopies copies{lastCopy, files.NewCopyName()};
    lastCopy = copies.copy;
    return copies;
}

PreviewReading ReadSelectedMessage(const QString& path, const PreviewCopies& copies, IPreviewFiles& files)
{
    // The previous copy is removed whether or not the new copy can be made.
    if (!copies.previous.isEmpty())
        files.RemoveFile(copies.previous);
    // A failed copy leaves To empty; the browser still shows the message.
    const bool copied = !copies.copy.isEmpty() && files.CopyFile(path, copies.copy);
    PreviewReading reading;
    if (copied)
        reading.to = files.ReadTo(copies.copy);
    // The names come from the real path, not the copy, so they are read even when the copy failed.
    reading.names = files.ReadAttachmentNames(path);
    return reading;
}

void ShowSelectedReading(const PreviewReading& reading, IPreviewTarget& preview)
{
    preview.SetTo(reading.to);
    preview.SetAttachments(reading.names);
}

void FinishSelectedMessage(const QString& path, const PreviewReading& reading, IPreviewTarget& preview)
{
    ShowSelectedReading(reading, preview);
    // Navigation comes last, after the card's To and attachments are set.
    preview.NavigateTo(path);
}

void ShowSelectedMessage(const QString& path, const QString& dateText, QString& lastCopy,
                         IPreviewFiles& files, IPreviewTarget& preview)
{
    const PreviewCopies copies = BeginSelectedMessage(dateText, lastCopy, files, preview);
    FinishSelectedMessage(path, ReadSelectedMessage(path, copies, files), preview);
}

void CPreviewFiles::RemoveFile(const QString& path)
{
    ::unlink(EncodeFileName(path).constData());
}

QString CPreviewFiles::NewCopyName()
{
    // The folder is looked up for each new name. An empty folder gives an empty name, and then no
    // copy is made.
    const QString folder = PreviewCopyFolder(m_tempFolder);
    return folder.isEmpty() ? QString() : folder + NewGuidString() + QStringLiteral(".mht");
}

bool CPreviewFiles::CopyFile(const QString& from, const QString& to)
{
    return CopyFilePrivately(from, to, m_wanted);
}

QString CPreviewFiles::ReadTo(const QString& path)
{
    // The summary's To, read from the header alone: the rest of the summary is not used.
    return CutForDisplay(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_TO));
}

QStringList CPreviewFiles::ReadAttachmentNames(const QString& path)
{
    const BoundedMessage message(path);
    QStringList names = message.AttachmentNames();
    // Only parts that were not read and may be attachments call for the note.
    bool more = message.PartsMayFollow(m_wanted);
    // For example, 1200 names keep the first 1000 and get the note; exactly 1000 get the note only
    // when PartsMayFollow said so.
    if (names.size() > kMaxShownAttachmentNames) {
        names.resize(kMaxShownAttachmentNames);
        more = true;
    }
    // Names are cut after the list is trimmed, so at most kMaxShownAttachmentNames names are cut.
    for (QString& name : names)
        name = CutForDisplay(name);
    if (more)
        names.append(QString::fromUtf16(kMoreAttachmentsNote));
    return names;
}
