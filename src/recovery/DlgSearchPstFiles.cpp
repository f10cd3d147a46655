/*
 * Lets the user pick a folder, search it and every folder below it for store files, and choose one
 * of the finds. OnSearchButton checks the path, switches the dialog to busy (the Search button
 * becomes Stop, the animation runs, the timer steps the progress bar, the other inputs are
 * disabled) and calls RunSearch, which starts a QThread running the search. The search reports
 * each event to OnSearchEvent on that thread, which queues finds and folder names to the GUI
 * thread. When the thread ends, OnSearchFinished restores the idle state and closes the dialog if
 * a close was asked for meanwhile. The static s_searching is shared by all instances and picks
 * between Search and Stop.
 */
#include "recovery/DlgSearchPstFiles.h"

#include "controls/BrowseEdit.h"
#include "frame/FrameColors.h"
#include "platform/MessageBox.h"
#include "recovery/RecoveryLook.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

using namespace recoverylook;

// Set when a search starts; cleared when it finishes or when its dialog is destroyed while it
// runs.
bool CDlgSearchPstFiles::s_searching = false;

CDlgSearchPstFiles::CDlgSearchPstFiles(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSearchPstFiles"));
    ApplyDialogLook(this, kCaptionBlue);
    const CDialogUnits du(font());
    setFixedSize(du.Size(426, 234));

    m_message = AddStatic(this, du, {7, 7, 330, 26}, QString());
    m_animation = new QLabel(this);
    m_animation->setGeometry(du.Rect(344, 3, 76, 30));
    m_animation->setAlignment(Qt::AlignCenter);
    m_movie = new QMovie(QStringLiteral(":/images/search-193.gif"), QByteArray(), this);
    m_animation->setMovie(m_movie);
    m_animation->hide();

    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setGeometry(du.Rect(7, 40, 296, 14));
    m_browse = AddButton(this, du, {308, 39, 54, 16}, QStringLiteral("Browse"));
    m_searchButton = AddButton(this, du, {366, 39, 54, 16}, QStringLiteral("Search"));
    // The chooser is never shown; only its folder dialog is used, by OnBrowse.
    m_chooser = new CXTBrowseEdit(this);
    m_chooser->SetMode(CXTBrowseEdit::FolderMode);
    m_chooser->hide();

    m_progress = new QProgressBar(this);
    m_progress->setGeometry(du.Rect(7, 60, 413, 8));
    m_progress->setTextVisible(false);
    m_progress->hide();

    m_list = new QTreeWidget(this);
    m_list->setGeometry(du.Rect(7, 72, 413, 134));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("File Name")});
    m_list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(0, kFileNameColumnWidth);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_ok = AddButton(this, du, {312, 213, 50, 14}, QStringLiteral("&OK"));
    m_cancel = AddButton(this, du, {370, 213, 50, 14}, QStringLiteral("&Cancel"));

    // OnInitDialog.
    m_search.SetCallback(&CDlgSearchPstFiles::OnSearchEvent, this);
    SetBold(m_message);
    m_browse->setIcon(QIcon(QStringLiteral(":/images/browse-191.png")));
    m_searchButton->setIcon(QIcon(QStringLiteral(":/images/search-194.png")));
    for (QPushButton* button : {m_browse, m_searchButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
    }
    m_searchButton->setToolTip(QStringLiteral("Start search"));
    m_browse->setToolTip(QStringLiteral("Select path for searching PST file(s)"));
    setWindowTitle(QString::fromLatin1(kCaption));
    m_message->setText(QString::fromLatin1(kIntroText));

    m_timer.setInterval(kProgressTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgSearchPstFiles::OnTimer);
    connect(m_searchButton, &QPushButton::clicked, this, &CDlgSearchPstFiles::OnSearchButton);
    connect(m_browse, &QPushButton::clicked, this, &CDlgSearchPstFiles::OnBrowse);
    connect(m_ok, &QPushButton::clicked, this, &CDlgSearchPstFiles::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgSearchPstFiles::OnCancelButton);
}

// The worker's lambda captures this, so the search must end before the members go away: Stop, then
// wait blocks until the thread has returned. The queued OnSearchFinished cannot run on a dialog
// being destroyed, so the thread is deleted and the shared flag cleared here.
CDlgSearchPstFiles::~CDlgSearchPstFiles()
{
    if (m_worker) {
        m_stopRequested = true;
        m_search.Stop();
        m_worker->wait();
        delete m_worker;
        s_searching = false;
    }
}

void CDlgSearchPstFiles::OnBrowse()
{
    // Cleared first so that an empty text afterwards means the chooser was cancelled, leaving the
    // folder edit unchanged.
    m_chooser->SetText(QString());
    m_chooser->ChooseFolder();
    if (!m_chooser->Text().isEmpty())
        m_folderEdit->setText(m_chooser->Text());
}

void CDlgSearchPstFiles::SetInputsEnabled(bool enabled)
{
    // The Search button is left out because it stays enabled as Stop.
    for (QWidget* input : {static_cast<QWidget*>(m_folderEdit), static_cast<QWidget*>(m_browse),
                           static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel)})
        input->setEnabled(enabled);
}

void CDlgSearchPstFiles::OnSearchButton()
{
    // While a search runs, the same button is Stop; the dialog's flag is set as well as the
    // search's, so a Stop that comes before the worker resets the search is not lost.
    if (s_searching) {
        m_stopRequested = true;
        m_search.Stop();
        return;
    }
    m_selectedPath = m_folderEdit->text();
    if (m_selectedPath.isEmpty()) {
        AfxMessageBox(QString::fromLatin1(kNoPathText), MB_OK, this);
        return;
    }
    // exists is true for files as well as folders, so a file path passes this check.
    if (!QFileInfo::exists(m_selectedPath)) {
        AfxMessageBox(QString::fromLatin1(kInvalidPathText), MB_OK, this);
        return;
    }
    m_searchButton->setText(QStringLiteral("Stop"));
    m_movie->start(); // the clip repeats without end
    m_timer.start();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->show();
    m_animation->show();
    SetInputsEnabled(false);
    // The old finds are dropped before the new search can add rows.
    m_list->clear();
    s_searching = true;
    RunSearch();
}

int CDlgSearchPstFiles::RunSearch()
{
    CFileSearchCriteria criteria;
    criteria.folder = m_selectedPath;
    criteria.pattern = QString::fromLatin1(kStorePattern);
    criteria.recurse = true;
    // Reset and the cleared stop flag must come before the thread starts, or a finished search's
    // state or an earlier Stop would carry over.
    m_search.Reset();
    m_stopRequested = false;
    // The walk may meet slow or huge folders: it runs off this thread, so the window stays live and
    // Stop is answered between any two entries.
    m_worker = QThread::create([this, criteria]() mutable { m_search.Search(criteria); });
    // finished is emitted on the worker thread; the connection is queued, so OnSearchFinished runs
    // on the dialog's thread.
    connect(m_worker, &QThread::finished, this, &CDlgSearchPstFiles::OnSearchFinished);
    m_worker->start();
    // Always 1; the search's outcome arrives later through OnSearchFinished.
    return 1;
}

void CDlgSearchPstFiles::OnSearchEvent(CFileSearch* search, int event, void* context)
{
    // Runs on the search's thread: only texts travel to the dialog, in the order of the events.
    auto* dialog = static_cast<CDlgSearchPstFiles*>(context);
    // Hands a pending Stop to the search at each of its events.
    if (dialog->m_stopRequested)
        search->Stop();
    const QString folder = search->GetCurrentFolder();
    if (event == CFileSearch::kEntryAccepted) {
        // The accepted entry is the last one the search holds, at index count minus one.
        const QString found = search->GetPathAt(search->GetCount() - 1);
        // Only copies of the two strings cross threads; the widgets are touched only on the
        // dialog's thread, in event order.
        QMetaObject::invokeMethod(dialog, [dialog, found, folder] { dialog->OnFound(found, folder); }, Qt::QueuedConnection);
    } else if (event == CFileSearch::kFolderStarted) {
        QMetaObject::invokeMethod(dialog, [dialog, folder] { dialog->m_message->setText(folder); }, Qt::QueuedConnection);
    }
}

void CDlgSearchPstFiles::OnFound(const QString& path, const QString& folder)
{
    // The latest find is the top row; a path is listed as it is on disk.
    m_list->insertTopLevelItem(0, new QTreeWidgetItem(QStringList{path}));
    // The message shows the folder in which the latest file was found.
    m_message->setText(folder);
}

void CDlgSearchPstFiles::OnSearchFinished()
{
    // deleteLater because the thread's finished signal is still being delivered; a null m_worker
    // marks the dialog idle for reject and the destructor.
    m_worker->deleteLater();
    m_worker = nullptr;
    m_timer.stop();
    m_movie->stop();
    m_progress->hide();
    m_animation->hide();
    SetInputsEnabled(true);
    // The closing message depends only on whether any row is listed.
    m_message->setText(QString::fromLatin1(m_list->topLevelItemCount() > 0 ? kFoundText : kNothingFoundText));
    m_searchButton->setText(QStringLiteral("Search"));
    s_searching = false;
    Q_EMIT SearchFinished();
    // A close asked for through reject during the search takes effect now, as a rejection.
    if (m_closeWhenStopped)
        QDialog::reject();
}

void CDlgSearchPstFiles::OnTimer()
{
    // With the range 0 to 100 and a step of 10, the bar goes 10, 20 … 100; the next step gives
    // 110, which is past the maximum, and 0 + 110 % 100 = 10 starts it again.
    int value = m_progress->value() + kProgressStep;
    if (value > m_progress->maximum())
        value = m_progress->minimum() + (value - m_progress->minimum()) % (m_progress->maximum() - m_progress->minimum());
    m_progress->setValue(value);
}

void CDlgSearchPstFiles::OnOK()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        AfxMessageBox(QString::fromLatin1(kNoSelectionText), MB_OK, this);
        return;
    }
    // Single selection, so the first selected item is the only one; the searched folder in
    // m_selectedPath is replaced by the chosen file.
    m_selectedPath = selected.first()->text(0);
    accept();
}

void CDlgSearchPstFiles::OnCancelButton()
{
    // Calls the base reject directly, not the override; Cancel is disabled during a search anyway.
    QDialog::reject();
}

void CDlgSearchPstFiles::reject()
{
    // The close box during a search stops it first; the dialog closes once the search has ended.
    if (m_worker) {
        m_closeWhenStopped = true;
        m_stopRequested = true;
        m_search.Stop();
        return;
    }
    QDialog::reject();
}

void CDlgSearchPstFiles::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape never close this dialog.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Accepting the key stops QDialog from treating it as accept or reject.
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
