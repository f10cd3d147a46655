#pragma once
// @short The road from a selected list row to the message shown in the preview, free of windows.

#include <QString>
#include <QStringList>
#include <functional>

/// What the road asks of the preview pane.
class IPreviewTarget
{
public:
    virtual ~IPreviewTarget() = default;
    virtual void SetDate(const QString& text) = 0;
    virtual void SetTo(const QString& text) = 0;
    virtual void SetAttachments(const QStringList& names) = 0;
    virtual void NavigateTo(const QString& path) = 0;
};

/// The file work of the road; tests put their own in place.
class IPreviewFiles
{
public:
    virtual ~IPreviewFiles() = default;
    /// Removes a file; the result is not looked at.
    virtual void RemoveFile(const QString& path) = 0;
    /// A fresh name for the next copy.
    virtual QString NewCopyName() = 0;
    virtual bool CopyFile(const QString& from, const QString& to) = 0;
    /// The To field of a message file; empty when it cannot be read.
    virtual QString ReadTo(const QString& path) = 0;
    /// The names the attachment list shows for a message file (BoundedMessage::AttachmentNames).
    virtual QStringList ReadAttachmentNames(const QString& path) = 0;
};

/// The road in three steps, so that the file work can run away from the window: the first and the
/// last step run on the window's thread, the reading on any thread when `files` allows it.
struct PreviewCopies {
    QString previous;   ///< the copy of the last selection, to go before the new one is made
    QString copy;       ///< the new copy's name; empty when none can be had
};
struct PreviewReading {
    QString to;
    QStringList names;
};

/// The first step: the date text shown, and the names of the previous and the new copy (`lastCopy`
/// names the new one from now on).
PreviewCopies BeginSelectedMessage(const QString& dateText, QString& lastCopy, IPreviewFiles& files,
                                   IPreviewTarget& preview);

/// The file work: the previous copy deleted, the new copy made and its To read, the attachment names
/// read from the file itself. A failed copy leaves To empty.
PreviewReading ReadSelectedMessage(const QString& path, const PreviewCopies& copies, IPreviewFiles& files);

/// What the reading gives the card: To, then the attachments.
void ShowSelectedReading(const PreviewReading& reading, IPreviewTarget& preview);

/// The last step: To, the attachments, then the file in the browser.
void FinishSelectedMessage(const QString& path, const PreviewReading& reading, IPreviewTarget& preview);

/// Shows the message at `path` (its real path) in the preview: the date text, the To read from
/// a fresh temporary copy (the previous copy, named by `lastCopy`, is deleted first), the attachment
/// names read from the file itself, then the file in the browser. The three steps in a row.
void ShowSelectedMessage(const QString& path, const QString& dateText, QString& lastCopy,
                         IPreviewFiles& files, IPreviewTarget& preview);

/// The most attachment names the preview lists; the names of a message with more end with a note.
inline constexpr qsizetype kMaxShownAttachmentNames = 1000;
/// The note that ends the names when not all are listed, or when parts that were not read may hold more.
inline constexpr const char16_t kMoreAttachmentsNote[] = u"\u2026 more attachments may follow, not listed.";

/// The real file work: copies go to the user's private folder below `tempFolder`, named by a new
/// GUID in registry form with ".mht"; messages are read through the message layer, with bounded work
/// (To from the header alone; names from a BoundedMessage, at most kMaxShownAttachmentNames).
/// All but NewCopyName are safe on any thread.
class CPreviewFiles : public IPreviewFiles
{
public:
    /// `wanted`, when given, is asked during a long copy; when it says no, the copy stops and fails.
    explicit CPreviewFiles(QString tempFolder, std::function<bool()> wanted = {})
        : m_tempFolder(std::move(tempFolder))
        , m_wanted(std::move(wanted))
    {
    }

    void RemoveFile(const QString& path) override;
    QString NewCopyName() override;
    bool CopyFile(const QString& from, const QString& to) override;
    QString ReadTo(const QString& path) override;
    QStringList ReadAttachmentNames(const QString& path) override;

private:
    QString m_tempFolder;
    std::function<bool()> m_wanted;
};
