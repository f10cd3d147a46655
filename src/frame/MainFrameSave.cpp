// The frame's save road: the Save command, the wizard, the export under the progress window and
// the result dialogs.
#include "frame/MainFrame.h"

#include "export/StoreExporter.h"
#include "frame/DlgProgress.h"
#include "frame/FrameCommands.h"
#include "frame/SaveRoad.h"
#include "platform/MessageBox.h"
#include "views/DlgOtherItemTypes.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelFolderView.h"
#include "views/VantrelListView.h"
#include "views/VantrelOtherItemView.h"
#include "wizard/DlgSaving1.h"
#include "wizard/DlgSaving2.h"
#include "wizard/DlgSaving2_1.h"
#include "wizard/DlgSaving3.h"
#include "wizard/DlgSavedFiles.h"
#include "wizard/DlgSavedPstFiles.h"
#include "wizard/MelkoPropSheet.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

namespace {
constexpr const char* kWizardTitle = "Recovery selection Wizard";

// Inside one long message the window answers its events at least this often.
constexpr qint64 kKeepAliveIntervalMs = 20;

// Adapts PumpMessages' bool to the quint8 the exporter's C-style cancel callback expects, with 1
// meaning stop. The drain is still throttled by the shared pump clock, so the stop flag is read on
// every call but the queue is drained at most once per 25 ms.
quint8 ExportCancelCheck(void* frame)
{
    return CMainFrame::PumpMessages(frame) ? 1 : 0;
}

} // namespace

void CMainFrame::InitSave()
{
    // The hooks are given in the order of CSaveRoad::Hooks' fields, so adding or moving a hook
    // there means changing this list to match. The save road reaches the frame only through them.
    m_saveRoad = std::make_unique<CSaveRoad>(
        m_state, CSaveRoad::Hooks{
                     [this] { return m_exporter != nullptr; },
                     [this] { return m_exporter->HasCheckedFolder(CStoreExporter::kStoreItem); },
                     [this](const QString& text) { AfxMessageBox(text, MB_OK, this); },
                     [this] { return RunSaveWizard(); },
                     [this](bool enabled) { EnableSavePanes(enabled); },
                     [this](bool shown) { ShowProgressWindow(shown); },
                     [this](const ExportOptions& options) { return RunExport(options); },
                     [this](CSaveRoad::Report report) { ShowSavedFiles(report); },
                     [this] { CloseFrame(); },
                 });

    QAction* save = AddCommand(ID_FILE_SAVE, QStringLiteral("&Save"), QStringLiteral("Save the active document\nSave"));
    QAction* saveFolders = AddCommand(ID_SAVE_SELECTED_FOLDERS, QStringLiteral("Save"),
                                      QStringLiteral("Save selected folders\nSave"));
    // Both commands lead to the same slot that the folder requests' save hook calls.
    for (QAction* action : {save, saveFolders})
        connect(action, &QAction::triggered, this, &CMainFrame::OnSaveSelectedFolders);
}

// Takes ownership: the previous exporter is deleted. Passing the current one again returns early,
// so it is never deleted while still held. Null leaves the frame with no exporter.
void CMainFrame::SetExporter(CStoreExporter* exporter)
{
    if (exporter == m_exporter)
        return;
    delete m_exporter;
    m_exporter = exporter;
    if (!m_exporter)
        return;
    // Each callback gets this frame as its context, so the exporter can cancel and keep the window
    // alive through the frame's own pump.
    m_exporter->SetCancelCallback(&ExportCancelCheck, this);
    m_exporter->SetKeepAliveCallback(&CMainFrame::KeepExportAlive, this);
    m_exporter->SetExportStatus(m_progress);
    m_exporter->SetRichText(m_richText);
}

void CMainFrame::KeepExportAlive(void* frame)
{
    // The same clock as the cancel check's, so that the two never drain the queue back to back.
    auto* self = static_cast<CMainFrame*>(frame);
    // A clock that was never started drains at once. For example, if the cancel check drained at 0
    // ms, a call at 12 ms returns here and a call at 21 ms drains.
    if (self->m_pumpClock.isValid() && self->m_pumpClock.elapsed() < kKeepAliveIntervalMs)
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    self->m_pumpClock.start();
}

void CMainFrame::OnSaveSelectedFolders()
{
    m_saveRoad->OnSaveSelectedFolders();
}

std::optional<ExportOptions> CMainFrame::RunSaveWizard()
{
    // The pages live on the stack, so they must outlast DoModal, and they are shown in the order
    // they are added.
    CDlgSaving1 page0;
    CDlgSaving2 page1;
    CDlgSaving2_1 page2;
    CDlgSaving3 page3;
    CMelkoPropSheet sheet(QString::fromLatin1(kWizardTitle), this, 0);
    sheet.SetSaveChoices(m_saveChoices);
    sheet.AddPage(&page0);
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    sheet.AddPage(&page3);
    std::optional<ExportOptions> options;
    // Any other result, such as a cancel, leaves the optional empty, so no options are returned.
    if (sheet.DoModal() == CMelkoPropSheet::ID_WIZFINISH)
        options = sheet.Options();
    return options;
}

void CMainFrame::EnableSavePanes(bool enabled)
{
    // Each pane may be absent, so each one is checked before it is enabled or disabled.
    if (m_folderView)
        m_folderView->ShellTree()->setEnabled(enabled);
    if (m_otherItemView && m_otherItemView->Panel())
        m_otherItemView->Panel()->setEnabled(enabled);
    if (m_listView)
        m_listView->ReportCtrl()->setEnabled(enabled);
}

void CMainFrame::ShowProgressWindow(bool shown)
{
    // The flag is set first. ResetStatus then clears the status left by the previous export before
    // the window is shown.
    m_progress->m_visible = shown;
    if (shown) {
        m_progress->ResetStatus();
        m_progress->show();
        // Its first paint now, so that the export's first pause for events is not spent on it.
        QCoreApplication::processEvents();
    } else {
        m_progress->hide();
    }
}

ExportSummary CMainFrame::RunExport(const ExportOptions& options)
{
    // The parent folder id is narrowed to int for the exporter.
    m_exporter->Export(options.outputFamily, options.store, options.hierarchyFromTop, options.destination,
                       int(options.oeParentFolderId), options.splitOption, options.storeNamePrefix);
    // The exporter may have been given another destination on the way (a path too long).
    if (OutputOf(options) != SaveOutput::OeStore && !m_exporter->Destination().isEmpty())
        m_state.outputFolder = QDir::toNativeSeparators(m_exporter->Destination());
    return m_exporter->LastExportSummary();
}

void CMainFrame::ShowSavedFiles(CSaveRoad::Report report)
{
    // The PST dialog shows the file list and store names that the engine's reports gathered into
    // m_state through OnCopyData.
    if (report == CSaveRoad::Report::PstFiles) {
        CDlgSavedPstFiles dialog(nullptr);
        dialog.m_outputFolder = m_state.outputFolder;
        dialog.m_savedPstFiles = m_state.savedPstFiles;
        dialog.m_pstStoreNames = m_state.pstStoreNames;
        dialog.exec();
        return;
    }
    CDlgSavedFiles dialog(nullptr);
    // Only a MsgFiles report sets m_msg to 1; every other report sets it to 0.
    dialog.m_msg = report == CSaveRoad::Report::MsgFiles ? 1 : 0;
    dialog.m_outputFolder = m_state.outputFolder;
    dialog.exec();
}
