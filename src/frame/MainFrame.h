#pragma once
// @short The program's one top-level window: bars, the four panes in their splitters, commands and close.

#include "frame/FrameState.h"
#include "frame/ListingCells.h"
#include "frame/SaveRoad.h"
#include "wizard/ExportOptions.h"

#include <QElapsedTimer>
#include <QHash>

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>


class QAction;
class QSplitter;
class CListPreviewSplitter;
class QThreadPool;
struct PreviewReading;
class CDlgLogo;
class CRichText;
class CDlgProgress;
class CMainToolBar;
class CStoreExporter;
class CCopyDataReceiver;
class CTabrixHolvaneDoc;
class CFolderRequests;
class CVantrelFolderView;
class CVantrelOtherItemView;
class CVantrelListView;
class CVantrelMailPreviewView;

inline constexpr const char* kFrameTitle = "Tabrix EML Viewer - Version 10.09.01";
/// Control id of the frame's hidden Rich Textbox.
inline constexpr int kRichTextControlId = 2000;
/// Width of the left column when the frame is created.
inline constexpr int kLeftColumnWidth = 215;

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    /// False when a bar could not be made; the program then does not start.
    bool IsCreated() const { return m_created; }
    void SetDocument(CTabrixHolvaneDoc* document) { m_document = document; }

    // Flags and values the listing, preview and save roads share with the frame.
    CFrameState& State() { return m_state; }
    const CFrameState& State() const { return m_state; }
    bool StopFlag() const { return m_state.stop; }
    void SetStopFlag(bool stop) { m_state.stop = stop; }
    bool CloseDeferred() const { return m_state.closeDeferred; }
    bool SaveDeferred() const { return m_state.saveDeferred; }
    void SetSaveDeferred(bool deferred) { m_state.saveDeferred = deferred; }
    bool Recurse() const { return m_state.recurse; }
    void SetRecurse(bool recurse) { m_state.recurse = recurse; }
    int RowCount() const { return m_state.rowCount; }
    void SetRowCount(int rows) { m_state.rowCount = rows; }
    bool CalendarFlag() const { return m_state.calendar; }
    void SetCalendarFlag(bool on) { m_state.calendar = on; }
    QString TempFolder() const { return m_state.tempFolder; }
    QString SelectedDateText() const { return m_state.selectedDateText; }
    void SetSelectedDateText(const QString& text) { m_state.selectedDateText = text; }
    int SelectedItemKind() const { return m_state.selectedItemKind; }
    void SetSelectedItemKind(int kind) { m_state.selectedItemKind = kind; }
    QString LastPreviewCopy() const { return m_state.lastPreviewCopy; }
    void SetLastPreviewCopy(const QString& path) { m_state.lastPreviewCopy = path; }
    bool SettingsFlag(int n) const { return m_state.settings[n - 1]; }
    int LookId() const { return m_lookId; }
    CStoreExporter* Exporter() const { return m_exporter; }
    /// Gives the frame an exporter (the frame deletes it) and links it to the progress window and
    /// the frame's cancel check; nullptr removes the one it holds.
    void SetExporter(CStoreExporter* exporter);
    /// The application's save choices, which the save wizard keeps up to date; the frame's own
    /// when none were given.
    void SetSaveChoices(CSaveChoices* choices) { m_saveChoices = choices ? choices : &m_ownSaveChoices; }
    QString OutputFolder() const { return m_state.outputFolder; }
    /// The handler of the records the engine program sends the frame: its size and file reports
    /// (sender: the engine's title). Answers 0.
    quint32 OnCopyData(const QString& sender, quint32 id, const QByteArray& record);
    /// The frame's record receiver, which the engine reports to; null when none could be made.
    CCopyDataReceiver* CopyDataReceiver() const { return m_copyData.get(); }

    /// The current directory when the frame was created; the help file is looked for there.
    static QString StartFolder();

    // The panes and their splitters.
    CVantrelFolderView* FolderView() const { return m_folderView; }
    CVantrelOtherItemView* OtherItemView() const { return m_otherItemView; }
    CVantrelListView* ListView() const { return m_listView; }
    CVantrelMailPreviewView* MailPreviewView() const { return m_previewView; }
    QSplitter* OuterSplitter() const { return m_outerSplitter; }
    QSplitter* LeftSplitter() const { return m_leftSplitter; }
    CListPreviewSplitter* RightSplitter() const { return m_rightSplitter; }

    // Bars and windows the frame owns.
    CMainToolBar* MainToolBar() const { return m_toolBar; }
    CDlgProgress* ProgressWindow() const { return m_progress; }
    CDlgLogo* LogoWindow() const { return m_logo; }
    CRichText* RichText() const { return m_richText; }
    QAction* Action(int commandId) const;

    /// Sets the stop flag; a running listing or export stops at its next check. Answers 1.
    qintptr OnStopProcess();
    /// Asks the close question and closes, defers or keeps the window.
    void OnClose();
    /// Closes without asking: ends the owned windows and destroys the frame.
    void CloseFrame();
    /// Save: returns at once while the frame holds no exporter.
    void OnSaveSelectedFolders();
    /// The export, as Save runs it after the wizard between showing and hiding the progress window.
    ExportSummary RunExport(const ExportOptions& options);
    /// Drains the event queue when it was last drained a while ago; the exporter's keep-alive, which
    /// it calls during the long steps inside one message. Reads no stop flag.
    static void KeepExportAlive(void* frame);
    /// Shows the progress window (empty lines, empty bar) or hides it; the visible flag follows.
    void ShowProgressWindow(bool shown);
    void OnHelpFile();
    void OnAbout();
    void OnAdvanceSettings();
    void OnSettings();
    /// Applies a look command (32833 to 32842) and writes it to "ApplicationLook".
    void OnApplicationLook(int id);
    /// Gives the folder pane the whole height of the left column again.
    void ExpandFolderPane();
    /// Moves the input focus to the next (or previous) pane.
    void OnNextPane(bool forward);

    // Showing the selected message (MainFramePreview.cpp).
    /// Keeps the row's date text and item kind and gives the preview the row's From, Subject and kind.
    void ShowItemHeader(const QString& from, const QString& subject, int itemKind, const QString& dateText);
    /// The handler of WM_LIST_ITEM_SELECTED (wParam: item kind, lParam: the file's path); answers 1.
    /// The date shows at once and the browser starts on the message; the copy and the reading of To
    /// and the attachments run on another thread and follow when done, unless a newer selection came first.
    qintptr OnListItemSelected(const QVariant& wParam, const QVariant& lParam);
    /// True while a selected message is still being read for the preview.
    bool PreviewPending() const { return m_previewPending; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // Folder listing (MainFrameListing.cpp).
    /// The handler of a folder request (WM_FOLDER_SELECTED); answers 1.
    int OnFolderSelected(const QString& folder);
    /// Lists one folder into the message list.
    void ListFolder(const QString& folder);
    /// The walk of one folder, sub-folders included when "Recurse sub folders" is on.
    void ListMessageFiles(const QString& folder);
    /// Drains the event queue and answers the frame's stop flag; the form of an export's cancel check.
    static bool PumpMessages(void* frame);
    CFolderRequests& FolderRequests() { return *m_folderRequests; }
    /// How a listing reads one file's row (on a reading thread); tests wrap the real reading to watch it.
    using RowReader = std::function<MessageRowFields(const QString& path)>;
    void SetRowReader(RowReader reader) { m_rowReader = std::move(reader); }
    /// The handler of WM_SHOW_START_PAGE: everything enabled again, the completion page over the preview.
    int OnShowStartPage();

private:
    // The save road (MainFrameSave.cpp).
    void InitSave();
    std::optional<ExportOptions> RunSaveWizard();
    void EnableSavePanes(bool enabled);
    void ShowSavedFiles(CSaveRoad::Report report);
    std::unique_ptr<CSaveRoad> m_saveRoad;
    CSaveChoices m_ownSaveChoices;
    CSaveChoices* m_saveChoices = &m_ownSaveChoices;

    void InitListing();
    /// The pump will drain the queue when it is next called.
    bool PumpDue() const;
    /// True while the preview's browser has not yet drawn the page of the selected message.
    bool PreviewPageLoading() const;
    void ClearPreviewForListing();
    void OnPreviewRead(quint64 serial, const PreviewReading& reading);
    /// A reading still under way is not to be shown (the preview is being emptied).
    void ForgetPendingPreview();

    std::unique_ptr<CFolderRequests> m_folderRequests;
    /// The threads that read message files ahead of a walk.
    std::unique_ptr<QThreadPool> m_readPool;
    RowReader m_rowReader;
    /// The one thread that makes preview copies and reads selected messages, in selection order.
    std::unique_ptr<QThreadPool> m_previewPool;
    /// The newest selection; readings of older ones are passed over.
    std::shared_ptr<std::atomic<quint64>> m_previewSerial;
    bool m_previewPending = false;
    /// When the pump last drained the queue; invalid before a walk's first entry.
    QElapsedTimer m_pumpClock;
    /// When the pump last let the message list repaint its rows during a walk.
    QElapsedTimer m_rowPaintClock;

private:
    bool OnCreate();
    void InitCopyData();
    void OnCreateClient(int clientHeight);
    bool CreateMenuBar();
    bool CreateToolBar();
    QAction* AddCommand(int id, const QString& text, const QString& prompt);
    void CollapseOtherItemPane(int height);
    bool OwnsWidget(const QObject* object) const;
    void SetBannerCursor(bool hand);
    /// Clears the status bar's hint once the widget that gave it is left or gone.
    void TrackStatusHint(QObject* watched, QEvent* event);
    /// Deletes the private copy of the message shown last.
    void RemovePreviewCopy();

    CFrameState m_state;
    int m_lookId;
    bool m_created = false;
    bool m_closeConfirmed = false;
    bool m_handCursor = false;
    CTabrixHolvaneDoc* m_document = nullptr;
    CMainToolBar* m_toolBar = nullptr;
    QSplitter* m_outerSplitter = nullptr;
    CListPreviewSplitter* m_rightSplitter = nullptr;
    QSplitter* m_leftSplitter = nullptr;
    CVantrelFolderView* m_folderView = nullptr;
    CVantrelOtherItemView* m_otherItemView = nullptr;
    CVantrelListView* m_listView = nullptr;
    CVantrelMailPreviewView* m_previewView = nullptr;
    CDlgProgress* m_progress = nullptr;
    CDlgLogo* m_logo = nullptr;
    CStoreExporter* m_exporter = nullptr;
    std::unique_ptr<CCopyDataReceiver> m_copyData;
    CRichText* m_richText = nullptr;
    QHash<int, QAction*> m_actions;
    QPointer<QWidget> m_hintSource;
    QString m_hintText;
};
