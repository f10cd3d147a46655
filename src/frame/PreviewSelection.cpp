#include "frame/PreviewSelection.h"

#include "frame/PreviewCopy.h"
#include "mail/MessageReading.h"
#include "platform/Guid.h"

#include <QFile>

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

void CPreviewFiles::RemoveFile(const QString& path)
{
    QFile::remove(path);
}

QString CPreviewFiles::NewCopyName()
{
    const QString folder = PreviewCopyFolder(m_tempFolder);
    return folder.isEmpty() ? QString() : folder + NewGuidString() + QStringLiteral(".mht");
}

bool CPreviewFiles::CopyFile(const QString& from, const QString& to)
{
    return CopyFilePrivately(from, to);
}

QString CPreviewFiles::ReadTo(const QString& path)
{
    EmlSummary summary;
    ReadEmlSummary(path, summary);
    return summary.To;
}

QStringList CPreviewFiles::ReadAttachmentNames(const QString& path)
{
    QStringList names;
    GetAttachmentNames(path, names);
    return names;
}
