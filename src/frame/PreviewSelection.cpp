#include "frame/PreviewSelection.h"

void ShowSelectedMessage(const QString& path, const QString& dateText, QString& lastCopy,
                         IPreviewFiles& files, IPreviewTarget& preview)
{
    preview.SetDate(dateText);
    if (!lastCopy.isEmpty())
        files.RemoveFile(lastCopy);
    lastCopy = files.NewCopyName();
    // A failed copy leaves To empty; the browser still shows the message.
    const bool copied = !lastCopy.isEmpty() && files.CopyFile(path, lastCopy);
    const QString to = copied ? files.ReadTo(lastCopy) : QString();
    const QStringList names = files.ReadAttachmentNames(path);
    preview.SetTo(to);
    preview.SetAttachments(names);
    preview.NavigateTo(path);
}
