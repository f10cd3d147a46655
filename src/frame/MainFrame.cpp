/*
 * Builds and runs the main window: the constructor creates the logo, the splitter panes, the menu
 * bar, the toolbar, the progress window and the hidden rich text control, and only after that
 * succeeds does it start the listing, record-receiving and save setup. Commands are QActions kept
 * in m_actions by id, so the toolbar reuses the menu's actions. An application-wide event filter
 * first tracks status-bar hints, then, unless a listing is busy, locks the left divider, routes
 * first-receiver keys through DecideKey and drives the banner link. Closing asks first unless
 * CloseFrame set m_closeConfirmed, then ends the owned windows and deletes the last preview copy.
 */
#include "frame/MainFrame.h"

#include "app/TabrixHolvaneDoc.h"
#include "controls/RichText.h"
#include "export/StoreExporter.h"
#include "frame/DlgAbout.h"
#include "frame/DlgAdvanceSettings.h"
#include "frame/DlgLogo.h"
#include "frame/DlgProgress.h"
#include "frame/FolderRequests.h"
#include "frame/FrameCommands.h"
#include "frame/FrameMessages.h"
#include "frame/HelpFile.h"
#include "frame/KeyFilter.h"
#include "frame/ListPreviewSplitter.h"
#include "frame/MainToolBar.h"
#include "frame/MelkoBCGPVisualManager2007.h"
#include "frame/VantrelAdvanceSettingDlg.h"
#include "platform/CopyData.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "controls/WebBrowser2.h"
#include "views/DlgMailPreviewPane.h"
#include "views/PreviewCardLayout.h"

#include "views/VantrelFolderView.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"
#include "views/DlgOtherItemTypes.h"
#include "views/VantrelOtherItemView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QThreadPool>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

// Set by OnCreate from the current folder and returned by StartFolder; empty until a frame has
// been created.
QString g_startFolder;

constexpr const char* kCloseQuestion = "Are you sure, you want to close this application ?";

// Tooltip markup: the label in bold, the description on the next line, both HTML-escaped so a "<"
// or "&" in either shows as text.
QString Tip(const QString& label, const QString& description)
{
    return QStringLiteral("<b>%1</b><br/>%2").arg(label.toHtmlEscaped(), description.toHtmlEscaped());
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_lookId(ID_VIEW_APPLOOK_2007_BLACK)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromLatin1(kFrameTitle));
    // When a bar cannot be made, the listing, record-receiving and save roads are never set up and
    // IsCreated reports false.
    m_created = OnCreate();
    if (m_created) {
        InitListing();
        InitCopyData();
        InitSave();
    }
}

CMainFrame::~CMainFrame()
{
    // Removed first so that no event reaches eventFilter while the members it uses are being torn
    // down.
    qApp->removeEventFilter(this);
    // Pops the hand cursor if it is still pushed, so the application is not left with an override
    // cursor.
    SetBannerCursor(false);
    m_copyData.reset(); // no report may reach the exporter while it goes
    RemovePreviewCopy();
    delete m_exporter;
    m_exporter = nullptr;
    delete m_progress;
    m_progress = nullptr;
    delete m_logo;
    m_logo = nullptr;
}

QString CMainFrame::StartFolder()
{
    return g_startFolder;
}

QAction* CMainFrame::Action(int commandId) const
{
    return m_actions.value(commandId);
}

bool CMainFrame::OnCreate()
{
    // Kept in the shared state before any pane exists that might need the temporary folder.
    m_state.tempFolder = GetTempFolder();

    m_logo = new CDlgLogo(this);
    m_logo->show();

    // The frame's first size before it is maximised, as a window placed by the system would get.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // For example, an available area of 1920 by 1040 gives 1440 by 780, and OnCreateClient
        // then splits that height.
        resize(available.width() * 3 / 4, available.height() * 3 / 4);
    }
    // Takes the height resize just set, since the splitter sizes below are derived from it.
    OnCreateClient(height());

    if (!CreateMenuBar() || !CreateToolBar())
        return false;

    QStatusBar* status = statusBar();
    CMelkoBCGPVisualManager2007::SetStatusBar(status);
    // The address of the link under the pointer in the preview, for as long as it is there.
    connect(m_previewView->GetPreviewPane()->Browser(), &CWebBrowser2::linkHovered, this, [status](const QString& url) {
        if (url.isEmpty())
            status->clearMessage();
        else
            status->showMessage(url);
    });

    m_progress = new CDlgProgress(this);
    m_progress->m_visible = false;
    m_progress->hide();

    CMelkoBCGPVisualManager2007::SetMenuBar(menuBar());
    g_startFolder = GetCurrentFolder();
    // The recurse flag starts from the profile, defaulting to on; OnAdvanceSettings later changes
    // only the in-memory value.
    m_state.recurse = Profile::GetProfileInt(VantrelSettingSection(1), VantrelSettingEntry(1), 1) != 0;

    if (m_listView)
        CMelkoBCGPVisualManager2007::SetListToolBar(m_listView->ListToolBar());

    // Applies the style sheet and writes the look id back to the profile.
    OnApplicationLook(m_lookId);

    // Hidden for good: only the exporter's item-file finishing converts text through it.
    m_richText = new CRichText(this);
    // Given a zero rectangle and never shown.
    m_richText->Create(QString(), QRect(0, 0, 0, 0), this, kRichTextControlId);

    // Keys, the banner link and the divider lock are decided before any widget sees the input.
    qApp->installEventFilter(this);
    return true;
}

void CMainFrame::OnCreateClient(int clientHeight)
{
    const int h = clientHeight;
    m_outerSplitter = new QSplitter(Qt::Horizontal, this);
    m_outerSplitter->setObjectName(QStringLiteral("OuterSplitter"));
    m_outerSplitter->setChildrenCollapsible(true);

    m_leftSplitter = new QSplitter(Qt::Vertical, m_outerSplitter);
    m_leftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    m_folderView = new CVantrelFolderView(m_leftSplitter);
    m_otherItemView = new CVantrelOtherItemView(m_leftSplitter);
    m_leftSplitter->setChildrenCollapsible(true);
    // The other-items pane starts with zero height, so the folder view takes the whole left
    // column.
    m_leftSplitter->setSizes({h / 2, 0});
    // Handle 1 is the divider between the folder and other-items panes; eventFilter swallows its
    // mouse moves, presses and double clicks, so it cannot be dragged.
    m_leftSplitter->handle(1)->installEventFilter(this);

    // The list keeps its height; the preview below takes what is left, and never less than it
    // needs while the list can give way.
    m_rightSplitter = new CListPreviewSplitter(previewcard::kMinUsableHeight, m_outerSplitter);
    m_rightSplitter->setObjectName(QStringLiteral("RightSplitter"));
    m_listView = new CVantrelListView(m_rightSplitter);
    m_previewView = new CVantrelMailPreviewView(m_rightSplitter);
    m_rightSplitter->setChildrenCollapsible(true);
    // The preview cannot be collapsed, while the list above it can.
    m_rightSplitter->setCollapsible(1, false);
    m_rightSplitter->setStretchFactor(0, 0);
    m_rightSplitter->setStretchFactor(1, 1);
    // With a 780-pixel client height the list starts at 330 pixels.
    m_rightSplitter->SetListHeight(h / 2 - 60);

    m_outerSplitter->setStretchFactor(0, 0);
    m_outerSplitter->setStretchFactor(1, 1);
    // The left column starts at kLeftColumnWidth and the right side gets the rest, clamped at zero
    // when the frame is narrower.
    m_outerSplitter->setSizes({kLeftColumnWidth, std::max(0, width() - kLeftColumnWidth)});

    // The other-items panel lists and selects folders through the folder pane's tree.
    m_otherItemView->Panel()->SetFolderTree(m_folderView->ShellTree());

    setCentralWidget(m_outerSplitter);
}

QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt)
{
    // The command id is kept in the action's data so a handler can tell which command fired.
    auto* action = new QAction(text, this);
    action->setData(id);
    // The prompt is "status text\ntip label". "Quit the application; \nExit" gives the status tip
    // "Quit the application; " and a tooltip with "Exit" in bold over that text; a prompt without
    // a newline sets neither tip.
    const qsizetype newline = prompt.indexOf(QLatin1Char('\n'));
    if (newline >= 0) {
        action->setStatusTip(prompt.left(newline));
        action->setToolTip(Tip(prompt.mid(newline + 1), prompt.left(newline)));
    }
    // A second action with the same id replaces the first in the map.
    m_actions.insert(id, action);
    return action;
}

bool CMainFrame::CreateMenuBar()
{
    QMenuBar* bar = menuBar();
    if (!bar)
        return false;

    QAction* exit = AddCommand(ID_APP_EXIT, QStringLiteral("E&xit"), QStringLiteral("Quit the application; \nExit"));
    // Goes through close(), so the close question in closeEvent is still asked.
    connect(exit, &QAction::triggered, this, &CMainFrame::OnClose);
    QAction* statusBarToggle = AddCommand(ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"),
                                          QStringLiteral("Show or hide the status bar\nToggle StatusBar"));
    statusBarToggle->setCheckable(true);
    statusBarToggle->setChecked(true);
    connect(statusBarToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    QAction* advance = AddCommand(ID_ADVANCE_SETTINGS, QStringLiteral("&Advance Settings"), QString());
    connect(advance, &QAction::triggered, this, &CMainFrame::OnAdvanceSettings);
    QAction* about = AddCommand(ID_APP_ABOUT, QStringLiteral("About"),
                                QStringLiteral("Display program information, version number and copyright\nAbout"));
    connect(about, &QAction::triggered, this, &CMainFrame::OnAbout);

    bar->addMenu(QStringLiteral("&File"))->addAction(exit);
    bar->addMenu(QStringLiteral("&View"))->addAction(statusBarToggle);
    bar->addMenu(QStringLiteral("&Tools"))->addAction(advance);
    bar->addMenu(QStringLiteral("&Help"))->addAction(about);

    // The accelerators that act here; Ctrl+S, Ctrl+X and Ctrl+H belong to the key filter.
    QAction* newDocument = AddCommand(ID_FILE_NEW, QStringLiteral("&New"), QString());
    newDocument->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newDocument, &QAction::triggered, this, [this] {
        if (m_document)
            m_document->OnNewDocument();
    });
    QAction* nextPane = AddCommand(ID_NEXT_PANE, QStringLiteral("Next Pane"), QString());
    nextPane->setShortcut(QKeySequence(Qt::Key_F6));
    connect(nextPane, &QAction::triggered, this, [this] { OnNextPane(true); });
    QAction* prevPane = AddCommand(ID_PREV_PANE, QStringLiteral("Previous Pane"), QString());
    prevPane->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(prevPane, &QAction::triggered, this, [this] { OnNextPane(false); });
    // These actions sit in no menu; adding them to the frame with window context makes their
    // shortcuts work from any widget in the window.
    for (QAction* action : {newDocument, nextPane, prevPane}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    return true;
}

bool CMainFrame::CreateToolBar()
{
    const QString strip = QStringLiteral(":/images/toolbar-128.png");
    const QScreen* screen = QGuiApplication::primaryScreen();
    // An empty name means no hover images for this colour depth.
    const QString hot = CMainToolBar::HotImageResource(screen ? screen->depth() : 0);

    m_toolBar = new CMainToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("Standard"));
    m_toolBar->setWindowTitle(QStringLiteral("Standard"));
    CMelkoBCGPVisualManager2007::SetMainToolBar(m_toolBar);

    const int ids[2] = {ID_APP_ABOUT, ID_APP_EXIT};
    // The menus take their own small pictures; the toolbar's tiles carry captions of their own.
    const char* const menuImages[2] = {":/images/menu-about.png", ":/images/menu-exit.png"};
    // Index i names both the command and its tile in the strip: About uses tile 0 and Exit uses
    // tile 1.
    for (int i = 0; i < 2; ++i) {
        QAction* action = m_actions.value(ids[i]);
        QIcon icon(CMainToolBar::StripImage(strip, i));
        icon.addPixmap(QPixmap(QString::fromLatin1(menuImages[i])));
        // The hover tile is added as the Active mode of the same icon, so hovering swaps the
        // picture without a second action.
        if (!hot.isEmpty())
            icon.addPixmap(CMainToolBar::StripImage(hot, i), QIcon::Active);
        action->setIcon(icon);
        m_toolBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The hand cursor over the banner needs pointer moves without a pressed button.
    m_toolBar->setMouseTracking(true);
    // Buttons created by addAction receive the moves themselves, so each needs tracking as well as
    // the bar.
    for (QToolButton* button : m_toolBar->findChildren<QToolButton*>())
        button->setMouseTracking(true);
    return true;
}

void CMainFrame::OnApplicationLook(int id)
{
    m_lookId = id;
    // Only ids 32838 to 32841 get the style sheet; any other id clears it, and every id is still
    // written to the profile.
    const bool office2007 = id >= 32838 && id <= 32841;
    setStyleSheet(office2007 ? CMelkoBCGPVisualManager2007::StyleSheet() : QString());
    update();
    Profile::WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"), id);
}

bool CMainFrame::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == WM_FRAME_SHOWN || type == WM_HELP_LINK) {
        // These two messages need no work here: they are answered with 1 and go no further.
        static_cast<CFrameMessage*>(event)->result = 1;
        return true;
    }
    if (type == WM_STOP_PROCESS) {
        static_cast<CFrameMessage*>(event)->result = OnStopProcess();
        return true;
    }
    if (type == WM_LIST_ITEM_SELECTED) {
        auto* message = static_cast<CFrameMessage*>(event);
        message->result = OnListItemSelected(message->wParam, message->lParam);
        return true;
    }
    if (type == QEvent::WhatsThis)
        return true; // F1 does nothing
    return QMainWindow::event(event);
}

qintptr CMainFrame::OnStopProcess()
{
    m_state.stop = true;
    return 1;
}

void CMainFrame::OnClose()
{
    close();
}

void CMainFrame::CloseFrame()
{
    m_closeConfirmed = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_closeConfirmed) {
        const bool yes = AfxMessageBox(QString::fromLatin1(kCloseQuestion), MB_YESNO, this) == IDYES;
        // The frame state turns the answer into a step; any step other than Close keeps the window
        // open.
        if (m_state.Close(yes) != CloseStep::Close) {
            event->ignore();
            return;
        }
        m_closeConfirmed = true;
    }
    // A progress window still open when the frame closes is ended as if it had been accepted.
    if (m_progress)
        m_progress->done(QDialog::Accepted);
    if (m_logo)
        m_logo->close();
    SetBannerCursor(false);
    RemovePreviewCopy();
    event->accept();
}

void CMainFrame::RemovePreviewCopy()
{
    // The copy of the message shown last is of no use once the window is gone.
    if (!m_state.lastPreviewCopy.isEmpty())
        QFile::remove(m_state.lastPreviewCopy);
    // Cleared even if the removal failed, so no later call tries the same file again.
    m_state.lastPreviewCopy.clear();
}

void CMainFrame::OnHelpFile()
{
    OpenHelpPage(StartFolder(), QString(), this);
}

void CMainFrame::OnAbout()
{
    CDlgAbout about(this);
    about.exec();
}

void CMainFrame::OnAdvanceSettings()
{
    CDlgAdvanceSettings dialog(this);
    dialog.m_recurse = m_state.recurse;
    // A cancelled dialog leaves the flag unchanged; the accepted value is kept in memory only.
    if (dialog.exec() == QDialog::Accepted)
        m_state.recurse = dialog.m_recurse;
}

void CMainFrame::OnSettings()
{
    CVantrelAdvanceSettingDlg dialog(this);
    for (int n = 1; n <= 5; ++n)
        dialog.m_options[n - 1] = m_state.settings[n - 1];
    if (dialog.exec() != QDialog::Accepted)
        return;
    // After acceptance the five flags are reloaded from the profile entries rather than from the
    // dialog's m_options.
    for (int n = 1; n <= 5; ++n)
        m_state.settings[n - 1] = Profile::GetProfileInt(VantrelSettingSection(n), VantrelSettingEntry(n), 0) != 0;
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Each resize shrinks the logo window to an empty rectangle.
    if (m_logo)
        m_logo->setGeometry(0, 0, 0, 0);
    // Every resize hands the whole left column back to the folder pane and closes the other-items
    // pane.
    CollapseOtherItemPane(event->size().height());
}

void CMainFrame::ExpandFolderPane()
{
    CollapseOtherItemPane(height());
}

void CMainFrame::CollapseOtherItemPane(int height)
{
    if (m_leftSplitter)
        m_leftSplitter->setSizes({height, 0});
}

void CMainFrame::OnNextPane(bool forward)
{
    QWidget* panes[4] = {m_folderView, m_listView, m_previewView, m_otherItemView};
    int current = -1;
    // The focused widget may sit deep inside a pane, so a pane that contains it also counts as
    // current.
    for (int i = 0; i < 4; ++i) {
        if (panes[i] && (panes[i] == focusWidget() || panes[i]->isAncestorOf(focusWidget())))
            current = i;
    }
    for (int step = 1; step <= 4; ++step) {
        // Pane order is folder, list, preview, other items. Forward from the list (1) tries 2, the
        // preview, first; backward from the folder (0) tries 3 first. With no pane focused,
        // forward starts at 0 and backward at 3. Panes that are hidden or have no size are
        // skipped.
        const int i = ((current < 0 ? (forward ? -1 : 0) : current) + (forward ? step : 4 - step)) % 4;
        QWidget* pane = panes[(i + 4) % 4];
        if (pane && pane->isVisible() && pane->height() > 0 && pane->width() > 0) {
            pane->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool CMainFrame::OwnsWidget(const QObject* object) const
{
    const QWidget* widget = qobject_cast<const QWidget*>(object);
    return widget && (widget == this || isAncestorOf(widget));
}

void CMainFrame::SetBannerCursor(bool hand)
{
    // Qt stacks override cursors, so this guard keeps exactly one push for each pop.
    if (hand == m_handCursor)
        return;
    m_handCursor = hand;
    if (hand)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CMainFrame::TrackStatusHint(QObject* watched, QEvent* event)
{
    // A hint belongs to the widget that gave it: it goes when the pointer leaves that widget or the
    // widget goes, also when the widget itself has no chance to take it back (hidden, disabled).
    const QEvent::Type type = event->type();
    if (type == QEvent::StatusTip && OwnsWidget(watched)) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        auto* widget = static_cast<QWidget*>(watched);
        // The tip travels from its widget up through the parents: the first to see it gave it.
        if (tip.isEmpty())
            m_hintSource = nullptr;
        else if (tip != m_hintText || !m_hintSource || !widget->isAncestorOf(m_hintSource))
            m_hintSource = widget;
        m_hintText = tip;
        return;
    }
    // m_hintSource is a QPointer, so it becomes null when its widget is destroyed; leaving the
    // frame itself also counts as the hint being gone.
    const bool gone = (watched == m_hintSource
                       && (type == QEvent::Leave || type == QEvent::Hide || type == QEvent::EnabledChange))
                      || (watched == this && type == QEvent::Leave);
    // The bar is cleared only while it still shows this hint, so a message set in the meantime,
    // such as a hovered link's address, is left alone.
    if (gone && !m_hintText.isEmpty() && statusBar()->currentMessage() == m_hintText) {
        statusBar()->clearMessage();
        m_hintSource = nullptr;
        m_hintText.clear();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    TrackStatusHint(watched, event);
    // A listing pumps its own events: keys, the banner and the divider lock rest until it ends.
    if (ProcessFlags::busy)
        return QMainWindow::eventFilter(watched, event);

    const QEvent::Type type = event->type();
    // Locks the divider between the folder and other-items panes.
    if (m_leftSplitter && watched == m_leftSplitter->handle(1)) {
        if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            return true;
    }

    if (type == QEvent::KeyPress && OwnsWidget(watched)) {
        // A key a widget ignores travels on to its parents: decide only at its first receiver.
        QWidget* first = QApplication::focusWidget();
        // With no focus widget the frame itself is the first receiver.
        if (watched != (first ? static_cast<QObject*>(first) : static_cast<QObject*>(this)))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const KeyDecision decision = DecideKey(key->key(), key->modifiers());
        switch (decision.command) {
        case KeyCommand::Save:
            OnSaveSelectedFolders();
            break;
        case KeyCommand::PostClose:
            // Queued so that the window closes only after this key event has been fully handled.
            QMetaObject::invokeMethod(this, &CMainFrame::OnClose, Qt::QueuedConnection);
            break;
        case KeyCommand::Help:
            OnHelpFile();
            break;
        case KeyCommand::None:
            break;
        }
        // A consumed key is stopped here; any other key goes on to its widget.
        return decision.consume;
    }

    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress) && OwnsWidget(watched)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Measured from the frame's own top left, so that the band lies over the banner wherever
        // the window is.
        const bool inBanner = InBannerLink(width(), mapFromGlobal(mouse->globalPosition()).toPoint());
        if (type == QEvent::MouseMove) {
            SetBannerCursor(inBanner);
        } else if (inBanner && mouse->button() == Qt::LeftButton) {
            // A press a widget ignores travels on to its parents: open the page once.
            static ulong lastTimestamp = 0;
            // The same press reaches the filter again at each parent it passes; a repeated
            // timestamp is skipped. A zero timestamp always opens, and the static value is shared
            // by every frame.
            if (mouse->timestamp() != lastTimestamp || lastTimestamp == 0) {
                lastTimestamp = mouse->timestamp();
                // The product's web page is this program's help page; a missing page is told
                // once the press has been handled.
                QMetaObject::invokeMethod(this, &CMainFrame::OnHelpFile, Qt::QueuedConnection);
            }
        }
    } else if (type == QEvent::Leave && watched == this) {
        // Leaving the frame restores the normal cursor, even if the last move was over the banner.
        SetBannerCursor(false);
    }
    return QMainWindow::eventFilter(watched, event);
}
