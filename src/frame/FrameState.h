#pragma once
// @short The frame's coordination flags and the close protocol that reads them, free of any window.

#include <QString>
#include <QStringList>

/// Flags of the one running listing and the one running export; process-wide because the frame
/// is the program's only window and the listing's nested handlers reach them without the frame.
struct ProcessFlags
{
    /// A folder request is being handled; close and save requests wait for its end.
    static bool listing;
    /// The listing itself runs (guards against a second listing inside the first).
    static bool busy;
    /// An export runs.
    static bool saving;
};

/// What the frame does with a close request once the user has answered.
enum class CloseStep
{
    Kept,     ///< the user said No: nothing changes
    Deferred, ///< a listing or an export runs: it closes the frame when it has unwound
    Close     ///< close the frame now
};

/// The frame's own flags and values, as the frame's roads share them.
class CFrameState
{
public:
    /// Applies a confirmed or refused close. A close during a listing or an export is only noted,
    /// so the window is never destroyed while either is on the stack.
    CloseStep Close(bool confirmed);

    int rowCount = 0;
    bool calendar = false;
    bool closeDeferred = false;
    bool saveDeferred = false;
    bool stop = false;
    bool recurse = true;
    bool settings[5] = {false, false, false, false, false};
    int selectedItemKind = 0;
    QString tempFolder;
    QString selectedDateText;
    QString lastPreviewCopy;
    QString outputFolder;
    QStringList savedPstFiles;
    QStringList pstStoreNames;
};
