#pragma once
// @short The Save command's protocol, free of any window: when the wizard may run, the export with
// the panes disabled and the progress window shown, and which report ends it.

#include "export/ExportOutput.h"
#include "frame/FrameState.h"
#include "wizard/ExportOptions.h"

#include <functional>
#include <optional>

class CSaveRoad
{
public:
    /// How an export is reported to the user.
    enum class Report
    {
        Aborted,  ///< the user stopped it
        Failed,   ///< something was not saved: what failed and how many items were written
        PstFiles, ///< the saved PST files
        MsgFiles, ///< the folder of the MSG files
        OeStore,  ///< where to look in the Outlook Express store
        EmlFiles  ///< the folder of the EML files
    };

    struct Hooks
    {
        std::function<bool()> hasExporter;
        /// Whether a folder of the exporter's folder tree is checked.
        std::function<bool()> hasCheckedFolder;
        /// A message box with an OK button.
        std::function<void(const QString& text)> showMessage;
        /// Runs the save wizard; nothing when it was cancelled or closed.
        std::function<std::optional<ExportOptions>()> runWizard;
        /// The folder tree, the other-items panel and the message list, in this order.
        std::function<void(bool enabled)> enablePanes;
        std::function<void(bool shown)> showProgress;
        /// Runs the whole export and tells how it ended.
        std::function<ExportSummary(const ExportOptions& options)> exportStore;
        /// The result dialog of a finished export of PST, MSG or EML files.
        std::function<void(Report report)> showSavedFiles;
        /// Closes the frame without asking (a close confirmed during the export).
        std::function<void()> closeFrame;
    };

    /// The stop flag, the deferred save and close, the output folder and the lists of saved PST
    /// files are the frame's (`state`); the listing and saving flags are the process-wide ones.
    CSaveRoad(CFrameState& state, Hooks hooks);

    /// The Save command.
    void OnSaveSelectedFolders();

    static Report DecideReport(bool stopped, SaveOutput output, const ExportSummary& summary);
    /// What a failed export says: what failed, how many items were written and lost, and which.
    static QString FailedText(const ExportSummary& summary);
    /// What a stopped export says; when items were not saved (lost before the stop, or not reached),
    /// how many were saved and how many not.
    static QString AbortedText(const ExportSummary& summary);
    /// The items a failed or stopped export lost, each with its reason, after an empty line; empty
    /// when it lost none.
    static QString LostText(const ExportSummary& summary);

    static constexpr const char* kNoCheckedFolder = "Please select folder(s) to save";
    static constexpr const char* kAborted = "Saving process aborted by user.";
    static constexpr const char* kSavedInOutlookExpress =
        "Data has been saved in Outlook Express. Open the destination Outlook Express folder to see the recovered "
        "items.";

private:
    void ShowReport(SaveOutput output, const ExportSummary& summary);

    CFrameState& m_state;
    Hooks m_hooks;
};
