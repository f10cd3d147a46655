#pragma once
// @short What an export writes to besides files: the engine that makes PST and MSG output, the
// Outlook Express message store, and the status texts of a running export.

#include <QString>
#include <QtGlobal>

class QWidget;

/// The outside engine process that writes items into a PST store or as MSG files.
class IOutlookEngine
{
public:
    virtual ~IOutlookEngine() = default;
    /// Starts the engine: the destination folder and store name for a PST, all empty for MSG files.
    virtual bool Start(const QString& folder, const QString& storeName, const QString& arg3, const QString& arg4,
                       const QString& arg5, const QString& arg6, QWidget* statusWindow, quint8 flag) = 0;
    /// The folder (backslash path) the next items go into, with its type (1 mail .. 6 journal).
    virtual void SendFolder(const QString& folderPath, int folderType) = 0;
    /// Hands over the item whose files wait in `folder` ("EmlFile.Eml"); `msgTarget` is the MSG file
    /// to write, empty for the PST being written.
    virtual void SendItem(const QString& folder, const QString& msgTarget) = 0;
    virtual void Close() = 0;
};

/// The Outlook Express message store that an export can write into.
class IOutlookExpressStore
{
public:
    virtual ~IOutlookExpressStore() = default;
    virtual bool OpenNamespace() = 0;
    /// Creates (or finds) the folder path (backslash path) below the folder `parentId`; it becomes
    /// the folder the following messages go to.
    virtual void CreateFolderPath(const QString& path, quint32 parentId) = 0;
    /// Stores the message file as a message of the current folder.
    virtual void SaveEml(const QString& emlPath) = 0;
};

/// The texts and bar a running export shows; each does nothing unless overridden.
class IExportStatus
{
public:
    virtual ~IExportStatus() = default;
    virtual void SetFolderText(const QString& text) { Q_UNUSED(text); }
    virtual void SetCountText(const QString& text) { Q_UNUSED(text); }
    virtual void SetSubjectText(const QString& text) { Q_UNUSED(text); }
    /// 0 to 100.
    virtual void SetProgress(int position) { Q_UNUSED(position); }
};

/// How an export ended.
enum class ExportResult { Done, Failed, Cancelled };
