// The frame's listing road: folder requests, the listing of one folder and its walk.
#include "frame/MainFrame.h"

#include "frame/FolderRequests.h"
#include "frame/FrameMessages.h"
#include "frame/ListingCells.h"
#include "frame/MessageFileWalk.h"
#include "frame/MessageRowReader.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelFolderView.h"
#include "views/VantrelListView.h"

#include <QCoreApplication>

namespace {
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
        if (watched != m_frame || event->type() != WM_FOLDER_SELECTED)
            return false;
        auto* message = static_cast<CFrameMessage*>(event);
        message->result = m_frame->OnFolderSelected(message->wParam.toString());
        return true;
    }

private:
    CMainFrame* m_frame;
};
}

void CMainFrame::InitListing()
{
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
    report->viewport()->update();

    ClearPreviewForListing();

    const QString label = m_folderView ? m_folderView->GetFolderLabel(folder) : folder;
    const QIcon icon = m_folderView ? m_folderView->GetFolderIcon(folder) : QIcon();
    listView->SetCaption(label, icon, false, 0);
    m_state.calendar = false;
    m_state.rowCount = 0;
    listView->SetBusy(true);

    m_state.stop = false;
    ListMessageFiles(folder);

    m_state.rowCount = listView->UpdateCaptionCount(icon);
    listView->SetBusy(false);
    m_folderRequests->EndListing();
}

void CMainFrame::ListMessageFiles(const QString& folder)
{
    CMessageFileWalk walk(
        m_state.recurse, [this] { return PumpMessages(this); },
        [this](const QString& path) { AddMessageRow(path); });
    walk.ListMessageFiles(folder);
}

bool CMainFrame::PumpMessages(void* frame)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return static_cast<CMainFrame*>(frame)->StopFlag();
}

void CMainFrame::AddMessageRow(const QString& path)
{
    m_listView->ReportCtrl()->AddRow(BuildMessageRow(path, ReadMessageRowFields(path)));
}

void CMainFrame::ClearPreviewForListing()
{
}
