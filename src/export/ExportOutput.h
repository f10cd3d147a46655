#pragma once
// @short What an export writes to besides files: the engine that makes PST and MSG output, the
// Outlook Express message store, and the status texts of a running export.

#include "export/LostItems.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

class QWidget;

/// The outside engine process that writes items into a PST store or as MSG files.
class IOutlookEngine
{
public:
    virtual ~IOutlookEngine() = default;
    /// Starts the engine: the destination folder and store name for a PST, all empty for MSG files.
    virtual bool Start(const QString& folder, const QString& storeName, const QString& arg3, const QString& arg4,
                       const QString& arg5, const QString& arg6, QWidget* statusWindow, quint8 flag) = 0;
    /// The folder (backslash path) the next items go into, with its type (1 mail .. 6 journal); true
    /// when the engine accepted it.
    virtual bool SendFolder(const QString& folderPath, int folderType) = 0;
    /// Hands over the item whose files wait in `folder` ("EmlFile.Eml"); `msgTarget` is the MSG file
    /// to write, empty for the PST being written. True when the engine accepted it.
    virtual bool SendItem(const QString& folder, const QString& msgTarget) = 0;
    /// Hands over an item as SendItem does without waiting for the engine's answer, so that the
    /// next item can be prepared meanwhile; the answer is had from TakeItemAnswer(), which comes
    /// before any other call, and until then the item's files stay as they are. False when the item
    /// could not be handed over at all.
    virtual bool PostItem(const QString& folder, const QString& msgTarget)
    {
        m_postedItemTaken = SendItem(folder, msgTarget);
        return true;
    }
    /// Whether the engine took the item posted last (true when none waits for its answer).
    virtual bool TakeItemAnswer() { return std::exchange(m_postedItemTaken, true); }
    /// Has the engine report the size of its PST with every item handed over written in it; true
    /// once it has. An engine that reports each item's size before its answer has done so already.
    virtual bool ReportStoreSize() { return true; }
    /// Asks the engine to finish its output and end; true when it finished it whole, or when no
    /// engine was started. A PST it did not finish is not left behind.
    virtual bool Close() = 0;
    /// Has the engine end without finishing its output: the PST it was writing is removed, never
    /// named. An engine that writes no store of its own is closed.
    virtual void Abandon() { Close(); }
    /// How many items the engine said, since the last call, it had taken and then could not write
    /// (it says so with its answer to the record after such an item).
    virtual int TakeLostItems() { return 0; }
    /// The private folder in which the engine reads each item's header file, made when missing;
    /// empty when it cannot be had.
    virtual QString ItemHeaderFolder();

private:
    bool m_postedItemTaken = true;
};

/// One folder of a path in the Outlook Express store: its name, and how many levels of folders an
/// export may make below it (their names need room too).
struct OeFolderLevel {
    QString name;
    int levelsBelow = 0;
};

/// The Outlook Express message store that an export can write into.
class IOutlookExpressStore
{
public:
    virtual ~IOutlookExpressStore() = default;
    virtual bool OpenNamespace() = 0;
    /// Creates (or finds) the folders of `path`, from the top down, below the folder `parentId`; the
    /// last becomes the folder the following messages go to. False when it could not be had.
    virtual bool CreateFolderPath(const QList<OeFolderLevel>& path, quint32 parentId) = 0;
    /// Stores the message file as a message of the current folder; true when it was stored whole.
    virtual bool SaveEml(const QString& emlPath) = 0;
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

/// What one export did, for the user: how it ended, how many items reached the output, how many
/// were lost on the way, which and why. An export that lost anything never ends as Done.
struct ExportSummary {
    ExportResult result = ExportResult::Done;
    int written = 0;   // items that reached the output whole
    int damaged = 0;   // items the store could not give whole (left out, or written as far as they read)
    int unwritten = 0; // items that were read but could not be written to the output
    QString failure;   // the first thing that went wrong, as a sentence for the user; empty if nothing did
    CLostItems lost;   // every damaged and unwritten item, named with its reason

    int Lost() const { return damaged + unwritten; }
};
