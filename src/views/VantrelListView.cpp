/*
 * List pane: a header strip holding a two-button toolbar, a busy animation and a caption, above a
 * report control and a detail grid that share one rectangle. SetCaption starts a new listing and
 * clears the row count, UpdateCaptionCount reads the count back from the report, and SetBusy shows
 * or hides the animation. Each of them ends in UpdateCommandStates, which enables saving only when
 * there are rows and stopping only while busy. Selecting a row sends WM_LIST_ITEM_SELECTED to the
 * top window. The save button runs the folder prompt, the report writing and the opening in turn.
 */
#include "views/VantrelListView.h"

#include "frame/FrameCommands.h"
#include "frame/FrameMessages.h"
#include "frame/ListingCells.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "views/DetailGrid.h"
#include "views/ListImages.h"
#include "views/ListReport.h"
#include "views/ListReportCtrl.h"
#include "views/PaneCaption.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QStorageInfo>
#include <QHBoxLayout>
#include <QToolButton>

namespace {
constexpr int kCaptionHeight = 21;
constexpr int kToolBarWidth = 75;
constexpr int kAnimationSize = 19;
}

CVantrelListView::CVantrelListView(QWidget* parent)
    : QWidget(parent)
    , m_pCaption(new CPaneCaption(this))
    , m_pReport(new CListReportCtrl(this))
    , m_pAnimation(new QLabel(this))
    , m_pMovie(new QMovie(BusyAnimationPath(), QByteArray(), this))
    , m_pGrid(new CDetailGrid(this))
    , m_pToolBar(new QWidget(this))
{
    setObjectName(QStringLiteral("CVantrelListView"));
    m_pReport->setObjectName(QStringLiteral("ListReportCtrl"));
    m_pReport->Model()->SetHeaderImages(ListHeaderImages());
    m_pReport->Model()->SetCellImages(ListCellImages());
    m_pReport->InsertListColumns();
    connect(m_pReport, &CListReportCtrl::currentRowChanged, this, &CVantrelListView::OnItemChanged);

    m_pCaption->setObjectName(QStringLiteral("ListCaption"));

    // The animation plays from creation on; it is seen only while it has a size.
    m_pAnimation->setObjectName(QStringLiteral("BusyAnimation"));
    m_pAnimation->setScaledContents(true);
    m_pAnimation->setMovie(m_pMovie);
    m_pMovie->start();

    const QList<QIcon> images = ListToolbarImages();
    m_pToolBar->setObjectName(QStringLiteral("ListToolBar"));
    m_pReportAction = new QAction(images.value(0), QStringLiteral("Save list information to HTML file"), this);
    m_pReportAction->setData(ID_LIST_HTML_REPORT);
    m_pReportAction->setStatusTip(QStringLiteral("Save list information to HTML file"));
    m_pStopAction = new QAction(images.value(1), QStringLiteral(" Stop current process "), this);
    m_pStopAction->setData(ID_LIST_STOP);
    m_pStopAction->setStatusTip(QStringLiteral("Stop current process "));
    auto* buttons = new QHBoxLayout(m_pToolBar);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->setSpacing(1);
    for (QAction* action : {m_pReportAction, m_pStopAction}) {
        auto* button = new QToolButton(m_pToolBar);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(22, 19);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    connect(m_pReportAction, &QAction::triggered, this, &CVantrelListView::OnSaveListReport);
    connect(m_pStopAction, &QAction::triggered, this, &CVantrelListView::OnStop);

    m_pGrid->setObjectName(QStringLiteral("DetailGrid"));
    m_pGrid->ApplyListSettings();
    // The grid starts hidden behind the report, and its viewport is filtered so mouse moves can
    // show tips.
    m_pGrid->hide();
    m_pGrid->viewport()->installEventFilter(this);

    // This needs both actions to exist, so it comes last.
    UpdateCommandStates();
}

CVantrelListView::~CVantrelListView() = default;

void CVantrelListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pToolBar->setGeometry(0, 0, kToolBarWidth, kCaptionHeight);
    PlaceBusyAndCaption();
    // The report and the grid get the same area, and only the one shown is seen.
    const QRect below(0, kCaptionHeight, width(), height() - kCaptionHeight);
    m_pReport->setGeometry(below);
    m_pGrid->setGeometry(below);
}

void CVantrelListView::PlaceBusyAndCaption()
{
    if (m_bBusy) {
        // Example: at width 400 while busy, the animation spans 75 to 94 and the caption starts at
        // 94 with width 306; when idle, the caption starts at 75 with width 325.
        m_pAnimation->setGeometry(kToolBarWidth, 0, kAnimationSize, kAnimationSize);
        m_pCaption->setGeometry(kToolBarWidth + kAnimationSize, 0, width() - kToolBarWidth - kAnimationSize,
                                kCaptionHeight);
    } else {
        // A zero-size label hides the animation while the movie keeps running.
        m_pAnimation->setGeometry(0, 0, 0, 0);
        m_pCaption->setGeometry(kToolBarWidth, 0, width() - kToolBarWidth, kCaptionHeight);
    }
}

void CVantrelListView::SetBusy(bool on)
{
    m_bBusy = on;
    PlaceBusyAndCaption();
    UpdateCommandStates();
}

void CVantrelListView::SetCaption(const QString& text, const QIcon& icon, bool calendar, int /*image*/)
{
    m_pCaption->SetCaption(text, icon);
    m_strCaption = text;
    m_bCalendar = calendar;
    m_pReport->setGeometry(0, kCaptionHeight, width(), height() - kCaptionHeight);
    // The count stays zero until UpdateCaptionCount is called, so the save action stays off for
    // the new listing in the meantime.
    m_nRowCount = 0;
    m_pReport->show();
    m_pGrid->hide();
    UpdateCommandStates();
}

int CVantrelListView::UpdateCaptionCount(const QIcon& icon)
{
    m_nRowCount = m_pReport->GetRowCount();
    m_pCaption->SetCaption(FormatCaptionCount(m_strCaption, m_nRowCount), icon);
    UpdateCommandStates();
    return m_nRowCount;
}

void CVantrelListView::UpdateCommandStates()
{
    m_pReportAction->setEnabled(m_nRowCount != 0);
    m_pStopAction->setEnabled(m_bBusy);
}

void CVantrelListView::OnItemChanged()
{
    const CReportRow* row = m_pReport->GetCurrentRow();
    // A row already reported is not sent again, so repeated change signals for the same row stay
    // quiet.
    if (row && row->id != m_nLastRowId) {
        m_nLastRowId = row->id;
        const QString path = row->Cell(kColMessageId).text;
        QString from = row->Cell(kColFrom).text;
        QString subject = row->Cell(kColSubject).text;
        const QString date = row->Cell(kColDate).text;
        const int kind = row->Cell(kColIcon).image;
        // Tabs in the sender and subject become spaces before the header sees them.
        from.replace(QLatin1Char('\t'), QLatin1Char(' '));
        subject.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (m_showItemHeader)
            m_showItemHeader(from, subject, kind, date);
        // Sent, not posted: the frame has shown the message when this returns.
        CFrameMessage message(WM_LIST_ITEM_SELECTED, kind, path);
        QCoreApplication::sendEvent(window(), &message);
    }
    m_pReport->setFocus();
}

void CVantrelListView::OnStop()
{
    // The stop is sent, so the frame handles it before the button's click returns.
    CFrameMessage message(WM_STOP_PROCESS, 0, 0);
    QCoreApplication::sendEvent(window(), &message);
}

void CVantrelListView::OnToggleCalendar()
{
    m_bCalendar = !m_bCalendar;
    // With the calendar on, the report narrows to the left half of the pane.
    const int w = m_bCalendar ? width() / 2 : width();
    m_pReport->setGeometry(0, kCaptionHeight, w, height() - kCaptionHeight);
}

QString CVantrelListView::AskReportFolder()
{
    const QString picked =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select location to save HTML file"));
    if (picked.isEmpty())
        return QString();
    // The returned folder always ends in '/', so a file name can be appended directly.
    const QString folder = picked.endsWith(QLatin1Char('/')) ? picked : picked + QLatin1Char('/');
    const QByteArray type = QStorageInfo(folder).fileSystemType();
    // ISO 9660 and UDF are optical-disc file systems; a folder on one is refused with a message
    // and an empty result.
    if (type == "iso9660" || type == "udf") {
        ShowReportMessage(QStringLiteral("Please appropriate path for saving HTNL file"));
        return QString();
    }
    return folder;
}

void CVantrelListView::OpenReport(const QString& path)
{
    QPointer<CVantrelListView> view(this);
    // The failure callback checks the guarded pointer and, if the view is gone by then, shows the
    // message with no parent.
    ShellOpenPage(path, QString(), [view, path] {
        if (view)
            view->ShowReportMessage(ReportNotOpenedText(path));
        else
            AfxMessageBox(ReportNotOpenedText(path));
    });
}

void CVantrelListView::ShowReportMessage(const QString& text)
{
    AfxMessageBox(text, MB_OK, window());
}

void CVantrelListView::OnSaveListReport()
{
    const QString folder = AskReportFolder();
    if (folder.isEmpty())
        return;
    // Rows are gathered in the report's order as pointers into the report, so they are used right
    // away, before the report can change.
    QList<const CReportRow*> rows;
    rows.reserve(m_pReport->GetRowCount());
    for (int i = 0; i < m_pReport->GetRowCount(); ++i)
        rows.append(m_pReport->GetRow(i));
    QString failure;
    const QString path = WriteListReport(folder, rows, &failure);
    // An empty path means the writing failed, with the reason left in failure.
    if (path.isEmpty())
        ShowReportMessage(ReportNotWrittenText(failure));
    else
        OpenReport(path);
}

bool CVantrelListView::eventFilter(QObject* watched, QEvent* event)
{
    // Tips follow the cursor over the grid; the event still goes on, because the base filter
    // returns false.
    if (watched == m_pGrid->viewport() && event->type() == QEvent::MouseMove)
        m_pGrid->ShowTipAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QWidget::eventFilter(watched, event);
}
