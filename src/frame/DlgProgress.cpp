/*
 * Builds a modeless progress window that is also an export's status: the three Set*Text methods
 * fill the folder, count and subject labels, SetProgress moves a 0 to 100 bar, and ResetStatus
 * clears both. A repeating one-second timer hides the window whenever m_visible is false, so
 * callers must set that flag as well as show it. Cancel and Esc both go to OnCancel, which after a
 * Yes sends WM_STOP_PROCESS to the owner; the window itself never closes there.
 */
#include "frame/DlgProgress.h"

#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"
#include "frame/FrameMessages.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

CDlgProgress::CDlgProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("CDlgProgress"));
    setWindowTitle(QStringLiteral("Please wait while current process finishes..."));
    setModal(false);
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(266, 182));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCaptionBlue);
    setPalette(pal);

    auto* title = new QLabel(this);
    title->setGeometry(du.Rect(0, 0, 267, 25));
    title->setPixmap(QPixmap(QStringLiteral(":/images/progress-180.png")));
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* animation = new QLabel(this);
    animation->setGeometry(du.Rect(0, 25, 266, 40));
    animation->setAlignment(Qt::AlignCenter);
    m_movie = new QMovie(QStringLiteral(":/images/progress-181.gif"), QByteArray(), this);
    animation->setMovie(m_movie);
    m_movie->start(); // the GIF repeats without end

    const QRect lineRects[3] = {du.Rect(7, 78, 252, 12), du.Rect(7, 100, 252, 16), du.Rect(7, 119, 252, 14)};
    for (int i = 0; i < 3; ++i) {
        // Each label shows "Static" until the export sets its text.
        m_lines[i] = new QLabel(QStringLiteral("Static"), this);
        m_lines[i]->setGeometry(lineRects[i]);
    }

    m_progress = new QProgressBar(this);
    m_progress->setGeometry(du.Rect(7, 141, 252, 10));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(du.Rect(107, 160, 50, 14));
    // Turning auto-default off keeps Enter from landing on Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgProgress::OnCancel);

    // This timer repeats every kHideTimerMs for the whole life of the window.
    m_timerId = startTimer(kHideTimerMs);
}

CDlgProgress::~CDlgProgress() = default;

void CDlgProgress::OnCancel()
{
    if (AfxMessageBox(QStringLiteral("Do you really want to stop current process?"),
                      MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    if (m_owner) {
        CFrameMessage stop(WM_STOP_PROCESS);
        // sendEvent is synchronous, so the owner has handled the stop before OnCancel returns.
        // With no owner, a Yes does nothing.
        QCoreApplication::sendEvent(m_owner, &stop);
    }
}

void CDlgProgress::reject()
{
    // Esc calls reject, and this override turns it into the same question so the window does not
    // close.
    OnCancel();
}

void CDlgProgress::timerEvent(QTimerEvent* event)
{
    // The timer only hides the window, never shows it. Other timer ids go on to the base class.
    if (event->timerId() == m_timerId && !m_visible)
        hide();
    QDialog::timerEvent(event);
}

// The lines from the top: the folder, the count, the subject.
void CDlgProgress::SetFolderText(const QString& text)
{
    m_lines[0]->setText(text);
}

void CDlgProgress::SetCountText(const QString& text)
{
    m_lines[1]->setText(text);
}

void CDlgProgress::SetSubjectText(const QString& text)
{
    m_lines[2]->setText(text);
}

void CDlgProgress::SetProgress(int position)
{
    m_progress->setValue(position);
}

void CDlgProgress::ResetStatus()
{
    for (QLabel* line : m_lines)
        line->clear();
    m_progress->setValue(0);
}
