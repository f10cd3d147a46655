// The frame's listing road: folder requests, the listing of one folder and its walk.
#include "frame/MainFrame.h"

#include "controls/WebBrowser2.h"
#include "frame/FolderRequests.h"
#include "frame/FrameMessages.h"
#include "frame/ListingCells.h"
#include "frame/MessageFileWalk.h"
#include "frame/MessageRowReadAhead.h"
#include "frame/MessageRowReader.h"
#include "platform/Folders.h"
#include "views/DlgMailPreviewPane.h"
#include "views/DlgOtherItemTypes.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelFolderView.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"
#include "views/VantrelOtherItemView.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTreeView>
#include <utility>
#include <vector>

namespace {
/// The longest the queue waits between two drains during a walk. Draining before literally every
/// entry repaints the list once per file, which costs far more than reading the file, and each drain
/// lets the list lay out all its rows again; the stop flag is still looked at before every entry.
constexpr qint64 kPumpIntervalMs = 25;
/// The longest the message list goes without repainting its rows during a walk. Input is still
/// handled at every drain; only the list's rows area, whose paint lays out the text of every
/// visible row, waits this long, so the user still sees the list grow.
constexpr qint64 kRowPaintIntervalMs = 120;
/// Threads that read message files ahead of a walk, beside the window's own.
constexpr int kMaxReadThreads = 4;

/// Hands the frame's folder requests to its listing road.
class CFolderRequestFilter : public QObject {
public:
    explicit CFolderRequestFilter(CMainFrame* frame)
        : QObject(frame)
        , m_frame(frame)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_frame)
            return false;
        if (event->type() == WM_FOLDER_SELECTED) {
            auto* message = static_cast<CFrameMessage*>(event);
            message->result = m_frame->OnFolderSelected(message->wParam.toString());
            return true;
        }
        if (event->type() == WM_SHOW_START_PAGE) {
            static_cast<CFrameMessage*>(event)->result = m_frame->OnShowStartPage();
            return true;
        }
        return false;
    }

private:
    CMainFrame* m_frame;
};
}

void CMainFrame::InitListing()
{
    m_readPool = std::make_unique<QThreadPool>();
    m_readPool->setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, kMaxReadThreads));
    m_rowReader = &ReadMessageRowFields;
    m_folderRequests = std::make_unique<CFolderRequests>(
        m_state, CFolderRequests::Hooks{
                     [this](const QString& folder) { ListFolder(folder); },
                     [this](const QString& folder) {
                         QCoreApplication::postEvent(this, new CFrameMessage(WM_FOLDER_SELECTED, folder));
                     },
                     [this] { CloseFrame(); },
                     [this] { OnSaveSelectedFolders(); },
                 });
    installEventFilter(new CFolderRequestFilter(this));
    m_listView->SetItemHeaderHandler(
        [this](const QString& from, const QString& subject, int kind, const QString& date) {
            ShowItemHeader(from, subject, kind, date);
        });
}

int CMainFrame::OnFolderSelected(const QString& folder)
{
    return m_folderRequests->OnFolderSelected(folder);
}

void CMainFrame::ListFolder(const QString& folder)
{
    CVantrelListView* listView = m_listView;
    m_folderRequests->BeginListing(folder);
    CListReportCtrl* report = listView->ReportCtrl();
    report->RemoveAll();

    ClearPreviewForListing();

    const QString label = m_folderView ? m_folderView->GetFolderLabel(folder) : folder;
    const QIcon icon = m_folderView ? m_folderView->GetFolderIcon(folder) : QIcon();
    listView->SetCaption(label, icon, false, 0);
    m_state.calendar = false;
    m_state.rowCount = 0;
    listView->SetBusy(true);

    m_state.stop = false;
    m_pumpClock.invalidate();
    // The emptied list is shown at once; from then on the rows area repaints only from the pump.
    report->PaintRowsNow();
    report->HoldRowPaints(true);
    m_rowPaintClock.start();
    // Emptying a long list and reading a large folder each take a while: the window answers between.
    PumpMessages(this);
    ListMessageFiles(folder);
    report->HoldRowPaints(false);

    m_state.rowCount = listView->UpdateCaptionCount(icon);
    listView->SetBusy(false);
    m_folderRequests->EndListing();
}

void CMainFrame::ListMessageFiles(const QString& folder)
{
    // Files are read on other threads, ahead of the walk; the walk itself, the stop flag before every
    // entry and the rows in their order stay here. What was read ahead goes with the walk.
    // Rows are made where the files are read; the walk only puts them in the list.
    CMessageRowReadAhead readAhead(*m_readPool, [reader = m_rowReader](const QString& path) {
        return BuildMessageRow(path, reader(path));
    });
    // Rows reach the list together just before the queue is drained: nothing can look at the list
    // in between, and one insertion of many rows costs the list what one of a single row does.
    CListReportCtrl* report = m_listView->ReportCtrl();
    std::vector<CReportRow> rows;
    const auto pump = [this, report, &rows] {
        if (PumpDue() && !rows.empty())
            report->AddRows(std::exchange(rows, {}));
        return PumpMessages(this);
    };
    CMessageFileWalk walk(m_state.recurse, pump, [&](const QString& path) {
        rows.push_back(readAhead.Take(path, pump));
    });
    walk.SetFolderRead([&readAhead](const QStringList& candidates) { readAhead.FolderRead(candidates); });
    walk.ListMessageFiles(folder);
    if (!rows.empty())
        report->AddRows(std::move(rows));
}

bool CMainFrame::PumpDue() const
{
    return !m_pumpClock.isValid() || m_pumpClock.elapsed() >= kPumpIntervalMs;
}

bool CMainFrame::PumpMessages(void* frame)
{
    auto* self = static_cast<CMainFrame*>(frame);
    if (self->PumpDue()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        self->m_pumpClock.start();
        CListReportCtrl* report = self->m_listView->ReportCtrl();
        if (report->RowPaintsHeld() && self->m_rowPaintClock.elapsed() >= kRowPaintIntervalMs) {
            report->PaintRowsNow();
            self->m_rowPaintClock.start();
        }
    } else if (self->PreviewPageLoading()) {
        // The browser's engine loads a page in many short steps, each waiting for a drain: at one
        // drain every 25 ms the selected message would show only once the walk ends. Its steps are
        // answered before every entry meanwhile; input still waits for the full drain, so that
        // nothing the user does looks at the list before the rows read since have joined it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return self->StopFlag();
}

bool CMainFrame::PreviewPageLoading() const
{
    const CDlgMailPreviewPane* pane = m_previewView ? m_previewView->GetPreviewPane() : nullptr;
    // Until the page has been drawn: the drawing of its first frame takes steps of the engine too.
    return pane && pane->Browser()->isVisible() && pane->Browser()->Covered();
}

void CMainFrame::ClearPreviewForListing()
{
    // An empty card with a grey frame, and an empty text in place of the browser.
    if (!m_previewView)
        return;
    ForgetPendingPreview();
    m_previewView->SetTo(QString());
    m_previewView->SetDate(QString());
    m_previewView->SetHeader(QString(), QString(), -1);
    if (CDlgMailPreviewPane* pane = m_previewView->GetPreviewPane())
        pane->ShowMessageText(QString());
}

int CMainFrame::OnShowStartPage()
{
    if (m_folderView)
        m_folderView->ShellTree()->setEnabled(true);
    if (m_otherItemView && m_otherItemView->Panel())
        m_otherItemView->Panel()->setEnabled(true);
    m_listView->ReportCtrl()->setEnabled(true);
    if (m_previewView) {
        if (CDlgMailPreviewPane* pane = m_previewView->GetPreviewPane()) {
            pane->setEnabled(true);
            pane->ShowMessageText(QStringLiteral("Click item to see preview"));
        }
        m_previewView->NavigateTo(GetModuleFolder() + QStringLiteral("completed.html"));
    }
    return 1;
}
