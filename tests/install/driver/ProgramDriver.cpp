// A plugin that Qt loads into the running program (QT_PLUGIN_PATH holding generic/, and
// QT_QPA_GENERIC_PLUGINS=tabrixdriver) to use it as a person would, for whole-program checks of the
// installed binary. It finds the widgets by their object names, clicks and answers dialogs through
// Qt's test input, and follows a script given by TABRIX_DRIVE_SCRIPT, one command a line:
//   folder <path>                        click the folder in the folder tree
//   rows <n>                             wait until the listing has ended with n rows; log them
//   show <row text>\t<text>              click the row holding <row text>; wait until the preview shows
//                                        <text>; log the preview and the attachment names
//   report <folder>                      press the report button and pick <folder> in its dialog
//   save <store>\t<pst|msg>\t<folder>     give the window an exporter over <store> (the viewer
//                                        attaches none), press Save, answer the wizard with that
//                                        output and destination, and log the result dialog, or
//                                        each message box the save showed when it ended in none
//   key <Up|Down>[,<Up|Down>...] <ms>    press the keys as real X input (xdotool, to the window), one
//                                        right after the other; from the moment the window receives
//                                        the last of them, grab the preview's pixels from the screen
//                                        again and again, for at least <ms> and until the browser has
//                                        shown its page; log each grab (see Grab)
//   press <Up|Down>[,<Up|Down>...]       press the keys as real X input, and go on once the window has
//                                        received them, without waiting for the preview
//   shot <png>                           save a screenshot of the screen
//   hold <seconds>                       wait (for screenshots taken from outside)
//   close                                close the window as a user would
// What it saw goes to the file TABRIX_DRIVE_LOG; a step that fails logs "failed ..." and ends the
// program with status 3. The plugin links the program's own library, which the program has loaded
// already: it uses the installed code, and logs where that library lies.

#include "controls/LinkStatic.h"
#include "controls/WebBrowser2.h"
#include "export/StoreExporter.h"
#include "frame/FrameCommands.h"
#include "frame/FrameState.h"
#include "frame/MainFrame.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "support/PatientEngineStart.h"
#include "views/DlgMailPreviewPane.h"
#include "views/VantrelMailPreviewView.h"
#include "wizard/DlgSavedFiles.h"
#include "wizard/DlgSavedPstFiles.h"
#include "wizard/DlgSaving1.h"
#include "wizard/DlgSaving2.h"
#include "wizard/DlgSaving2_1.h"
#include "wizard/DlgSaving3.h"
#include "wizard/MelkoPropSheet.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <dlfcn.h>

namespace {

constexpr int kTickMs = 100;
constexpr qint64 kStepTimeoutMs = 90000;
constexpr int kGrabPauseMs = 30;

// One line of the log: line breaks written as \r and \n.
QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

/// Shows every message box as the boxes before it did, and tells `seen` its text first.
class CWatchedBoxes : public IMessageBoxes
{
public:
    std::function<void(const QString& text)> seen;
    IMessageBoxes* previous = nullptr;

    int Show(QWidget* owner, const QString& text, unsigned type) override
    {
        if (seen)
            seen(text);
        IMessageBoxes* self = SetMessageBoxes(previous);
        const int answer = AfxMessageBox(text, type, owner);
        SetMessageBoxes(self);
        return answer;
    }
};

class CProgramDriver : public QObject
{
public:
    CProgramDriver()
    {
        QFile script(qEnvironmentVariable("TABRIX_DRIVE_SCRIPT"));
        if (script.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QByteArray& line : script.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    m_commands.append(QString::fromUtf8(line));
        m_log.setFileName(qEnvironmentVariable("TABRIX_DRIVE_LOG"));
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        connect(&m_timer, &QTimer::timeout, this, &CProgramDriver::Tick);
        m_timer.start(kTickMs);
        // A timer is not delivered again while its last tick runs, and a dialog's loop runs inside one.
        connect(&m_dialogTimer, &QTimer::timeout, this, &CProgramDriver::AnswerFolderDialog);
        connect(&m_dialogTimer, &QTimer::timeout, this, &CProgramDriver::AnswerSaveDialogs);
        m_dialogTimer.start(kTickMs);
        m_clock.start();
        connect(&m_grabTimer, &QTimer::timeout, this, &CProgramDriver::Grab);
        qApp->installEventFilter(this);
    }
    ~CProgramDriver() override
    {
        if (m_boxes.seen)
            SetMessageBoxes(m_boxes.previous);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The keys of a `key` step as the window received them from the X server (each reaches the
        // window first, then the widget with the focus).
        if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWindowType()
            && (m_keyAwaited || m_pressAwaited) && m_keysToCome > 0) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Up || key == Qt::Key_Down) && --m_keysToCome == 0 && m_keyAwaited) {
                m_keyClock.start();
                // The first grab as soon as the window has handled the key, then a few times in
                // each tenth of a second: grabbing without a pause would leave the window too
                // little time to do what a user would see it do.
                QTimer::singleShot(0, this, &CProgramDriver::Grab);
                m_grabTimer.start(kGrabPauseMs);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Log(const QString& line)
    {
        m_log.write(line.toUtf8() + '\n');
        m_log.flush();
    }

    void Fail(const QString& why)
    {
        Log(QStringLiteral("failed ") + m_commands.value(m_next) + QStringLiteral(": ") + why);
        m_timer.stop();
        QCoreApplication::exit(3);
    }

    QWidget* Frame() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("CMainFrame") && w->isVisible())
                return w;
        return nullptr;
    }

    void Tick()
    {
        if (m_inCommand)
            return;
        if (m_next >= m_commands.size()) {
            m_timer.stop();
            return;
        }
        if (!Frame())
            return;
        m_inCommand = true;
        const QString line = m_commands[m_next];
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString arg = line.section(QLatin1Char(' '), 1);
        bool done = false;
        if (verb == QLatin1String("folder"))
            done = PickFolder(arg);
        else if (verb == QLatin1String("rows"))
            done = ListingEnded(arg.toInt());
        else if (verb == QLatin1String("show"))
            done = ShowRow(arg.split(QLatin1Char('\t')));
        else if (verb == QLatin1String("report"))
            done = WriteReport(arg);
        else if (verb == QLatin1String("save"))
            done = Save(arg.split(QLatin1Char('\t')));
        else if (verb == QLatin1String("key"))
            done = PressKey(arg.split(QLatin1Char(' ')));
        else if (verb == QLatin1String("press"))
            done = PressOnly(arg);
        else if (verb == QLatin1String("shot"))
            done = QGuiApplication::primaryScreen()->grabWindow(0).save(arg);
        else if (verb == QLatin1String("hold"))
            done = m_clock.elapsed() >= arg.toDouble() * 1000;
        else if (verb == QLatin1String("close"))
            done = CloseFrame();
        else
            Fail(QStringLiteral("unknown command"));
        m_inCommand = false;
        if (done) {
            ++m_next;
            m_clock.restart();
            m_pending = false;
        } else if (m_timer.isActive() && m_clock.elapsed() > kStepTimeoutMs) {
            Fail(QStringLiteral("timed out"));
        }
    }

    bool PickFolder(const QString& path)
    {
        auto* tree = Frame()->findChild<QTreeView*>(QStringLiteral("ShellTree"));
        auto* model = tree ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr;
        if (!model)
            return false;
        const QModelIndex index = model->index(path);
        if (!index.isValid())
            return false;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            tree->expand(p);
        tree->scrollTo(index);
        const QRect cell = tree->visualRect(index);
        if (cell.isEmpty() || !tree->viewport()->rect().contains(cell.center()))
            return false;
        // On the folder's label, just past its icon.
        const QPoint at(cell.left() + tree->iconSize().width() + 14, cell.center().y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        return true;
    }

    QTreeView* List() const { return Frame()->findChild<QTreeView*>(QStringLiteral("ListReportCtrl")); }

    /// The list toolbar's button for the command of that text.
    QToolButton* ListButton(const QString& text) const
    {
        auto* bar = Frame()->findChild<QWidget*>(QStringLiteral("ListToolBar"));
        for (QToolButton* b : bar ? bar->findChildren<QToolButton*>() : QList<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->text().trimmed() == text)
                return b;
        return nullptr;
    }

    bool ListingEnded(int rows)
    {
        QTreeView* list = List();
        QToolButton* stop = ListButton(QStringLiteral("Stop current process"));
        if (!list || !stop || stop->isEnabled() || list->model()->rowCount() < rows)
            return false;
        QAbstractItemModel* model = list->model();
        Log(QStringLiteral("rows %1").arg(model->rowCount()));
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells.append(model->index(r, c).data().toString());
            Log(QStringLiteral("row ") + cells.join(QLatin1Char('\t')));
        }
        return true;
    }

    QString PreviewText()
    {
        // The page text arrives later; each call asks anew and returns what came last.
        for (QWebEngineView* view : Frame()->findChildren<QWebEngineView*>()) {
            if (!view->isVisible())
                continue;
            QPointer<CProgramDriver> self(this);
            view->page()->toPlainText([self, view](const QString& text) {
                if (self)
                    self->m_pageTexts.insert(view, text);
            });
        }
        QStringList texts;
        for (const QString& t : std::as_const(m_pageTexts))
            texts.append(t);
        return texts.join(QLatin1Char('\n'));
    }

    bool ShowRow(const QStringList& args)
    {
        if (!m_pending) {
            QTreeView* list = List();
            QAbstractItemModel* model = list ? list->model() : nullptr;
            QModelIndex target;
            for (int r = 0; model && r < model->rowCount() && !target.isValid(); ++r)
                for (int c = 0; c < model->columnCount() && !target.isValid(); ++c)
                    if (!list->isColumnHidden(c) && model->index(r, c).data().toString().contains(args.value(0)))
                        target = model->index(r, c);
            if (!target.isValid())
                return false;
            list->scrollTo(target);
            m_pageTexts.clear();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(target).center());
            m_pending = true;
            return false;
        }
        const QString text = PreviewText();
        if (!text.contains(args.value(1)))
            return false;
        QStringList names;
        if (auto* attachments = Frame()->findChild<QListWidget*>(QStringLiteral("attachments")))
            for (int i = 0; i < attachments->count(); ++i)
                names.append(attachments->item(i)->text());
        Log(QStringLiteral("shown ") + args.value(0) + QStringLiteral("\tpreview ")
            + text.simplified().left(400) + QStringLiteral("\tattachments ") + names.join(QStringLiteral(", ")));
        return true;
    }

    /// Real input: the X server delivers the keys to the window that has its focus.
    void SendKeys(const QString& keyList)
    {
        const QStringList keys = keyList.split(QLatin1Char(','), Qt::SkipEmptyParts);
        m_keysToCome = int(keys.size());
        QProcess::startDetached(QStringLiteral("xdotool"),
                                QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                            QString::number(Frame()->winId()), QStringLiteral("key")}
                                    + keys);
    }

    bool PressOnly(const QString& keys)
    {
        if (!m_pressAwaited) {
            m_pressAwaited = true;
            SendKeys(keys);
            return false;
        }
        if (m_keysToCome > 0)
            return false;
        m_pressAwaited = false;
        return true;
    }

    bool PressKey(const QStringList& args)
    {
        auto* view = Frame()->findChild<CVantrelMailPreviewView*>(QStringLiteral("CVantrelMailPreviewView"));
        if (!view)
            return false;
        if (!m_keyAwaited) {
            ++m_keyIndex;
            m_keyAwaited = true;
            m_keyClock.invalidate();
            m_shownClock.invalidate();
            SendKeys(args.value(0));
            return false;
        }
        if (!m_keyClock.isValid())
            return false;
        // Until the page is shown, then a little longer, so that the last grabs show what stays.
        CWebBrowser2* browser = view->GetPreviewPane()->Browser();
        if (!m_shownClock.isValid() && !browser->Busy() && !browser->Covered())
            m_shownClock.start();
        if (m_keyClock.elapsed() < args.value(1).toInt() || !m_shownClock.isValid() || m_shownClock.elapsed() < 300)
            return false;
        m_grabTimer.stop();
        m_keyAwaited = false;
        return true;
    }

    /// One grab of the preview from the screen, logged as
    ///   grab <step> <ms since the step's last key> card <x> body <rrggbb>=<n> ...
    /// where <x> is the right end of the ink of the card's Subject line (in the view; -1 when none) and
    /// the body lists the colours of the browser's area, most frequent first, with how many of the
    /// pixels sampled (every third one each way) have each.
    void Grab()
    {
        auto* view = Frame()->findChild<CVantrelMailPreviewView*>(QStringLiteral("CVantrelMailPreviewView"));
        if (!view || !m_keyClock.isValid())
            return;
        const qint64 ms = m_keyClock.elapsed();
        const QPoint at = view->mapToGlobal(QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), view->width(), view->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        if (shot.size() != view->size())
            return;
        // The Subject is drawn at 21, 21, in a line of the system font.
        int ink = -1;
        for (int y = 21; y < 39; ++y)
            for (int x = 21; x < shot.width() - 21; ++x)
                if (qGray(shot.pixel(x, y)) < 100)
                    ink = qMax(ink, x);
        CWebBrowser2* browser = view->GetPreviewPane()->Browser();
        const QRect body(browser->mapTo(view, QPoint(0, 0)), browser->size());
        QHash<QRgb, int> colours;
        for (int y = body.top(); y <= body.bottom(); y += 3)
            for (int x = body.left(); x <= body.right(); x += 3)
                ++colours[shot.pixel(x, y) & 0xffffff];
        QList<QPair<int, QRgb>> counted;
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            counted.append({it.value(), it.key()});
        std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QString line = QStringLiteral("grab %1 %2 card %3 body").arg(m_keyIndex).arg(ms).arg(ink);
        for (const auto& [n, rgb] : std::as_const(counted))
            line += QStringLiteral(" %1=%2").arg(rgb, 6, 16, QLatin1Char('0')).arg(n);
        Log(line);
    }

    bool WriteReport(const QString& folder)
    {
        QToolButton* button = ListButton(QStringLiteral("Save list information to HTML file"));
        if (!button || !button->isEnabled())
            return false;
        m_reportFolder = folder;
        // The dialog runs its own loop inside this click; the timer answers it from there.
        QTest::mouseClick(button, Qt::LeftButton);
        m_reportFolder.clear();
        Log(QStringLiteral("report pressed"));
        return true;
    }

    void AnswerFolderDialog()
    {
        if (m_reportFolder.isEmpty())
            return;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        edit->setText(m_reportFolder);
        Log(QStringLiteral("dialog ") + dialog->windowTitle());
        m_reportFolder.clear();
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }

    bool Save(const QStringList& args)
    {
        auto* frame = qobject_cast<CMainFrame*>(Frame());
        if (!frame) {
            Fail(QStringLiteral("the window is no CMainFrame"));
            return false;
        }
        if (m_pending) {
            m_sawSaving = m_sawSaving || ProcessFlags::saving;
            // A save that failed or was stopped ends in a message box, logged as it was shown.
            if (m_sawSaving && !ProcessFlags::saving && !m_saveLogged && !QApplication::activeModalWidget()) {
                if (m_boxesInSave == 0)
                    Fail(QStringLiteral("the export ended without a result dialog"));
                return true;
            }
            return m_saveLogged && !ProcessFlags::saving;
        }
        Dl_info library {};
        dladdr(reinterpret_cast<void*>(&GetModuleFolder), &library);
        Log(QStringLiteral("library ") + QFile::decodeName(library.dli_fname));
        Log(QStringLiteral("module folder ") + GetModuleFolder());
        auto* exporter = new CStoreExporter;
        if (exporter->OpenStore(args.value(0)) != store::StoreError::None) {
            delete exporter;
            Fail(QStringLiteral("the store does not open"));
            return false;
        }
        exporter->SetSourceStorePath(args.value(0));
        for (const store::StoreFolder& f : exporter->StoreFolders())
            exporter->SetFolderChecked(f.nid, true);
        // The link finds the engine itself; the driver only notes what it starts, and waits for the
        // engine to listen on a loaded machine.
        exporter->EngineLink().SetLauncher(
            [this, start = testsupport::PatientEngineStart()](const QString& program, const QStringList& arguments) {
                Log(QStringLiteral("engine ") + program);
                return start(program, arguments);
            });
        frame->SetExporter(exporter);
        if (!m_boxes.seen) {
            m_boxes.seen = [this](const QString& text) {
                if (!m_pending)
                    return;
                ++m_boxesInSave;
                Log(QStringLiteral("box ") + OneLine(text));
            };
            m_boxes.previous = SetMessageBoxes(&m_boxes);
        }
        m_boxesInSave = 0;
        m_saveOutput = args.value(1);
        m_saveFolder = args.value(2);
        m_saveLogged = m_sawSaving = false;
        m_pending = true;
        QTimer::singleShot(0, frame, [frame] { frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger(); });
        return false;
    }

    static void Pick(QAbstractButton* option)
    {
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }

    void AnswerSaveDialogs()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_saveFolder.isEmpty() || !modal || !modal->isVisible() || modal == m_answered)
            return;
        m_answered = modal;
        if (auto* sheet = qobject_cast<CMelkoPropSheet*>(modal)) {
            const bool pst = m_saveOutput == QLatin1String("pst");
            Pick(qobject_cast<CDlgSaving1*>(sheet->page(0))->Option1());
            sheet->button(QWizard::NextButton)->click();
            auto* page1 = qobject_cast<CDlgSaving2*>(sheet->page(1));
            Pick(pst ? page1->Option1() : page1->Option2());
            sheet->button(QWizard::NextButton)->click();
            if (pst)
                sheet->button(QWizard::NextButton)->click();
            qobject_cast<CDlgSaving3*>(sheet->page(3))->DestinationBox()->setText(m_saveFolder);
            Log(QStringLiteral("wizard ") + sheet->windowTitle());
            sheet->button(QWizard::FinishButton)->click();
            return;
        }
        QStringList seen {modal->objectName()};
        if (auto* files = qobject_cast<CDlgSavedFiles*>(modal)) {
            seen << files->Text()->text() << files->FolderLink()->text();
        } else if (auto* stores = qobject_cast<CDlgSavedPstFiles*>(modal)) {
            seen << stores->Text()->text() << stores->FolderLink()->text();
            for (int r = 0; r < stores->FileList()->rowCount(); ++r)
                seen << stores->FileList()->item(r, 0)->text() + QLatin1Char('|') + stores->FileList()->item(r, 1)->text();
        } else {
            return;
        }
        Log(QStringLiteral("saved ") + OneLine(seen.join(QLatin1Char('\t'))));
        m_saveFolder.clear();
        m_saveLogged = true;
        QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
    }

    bool CloseFrame()
    {
        Log(QStringLiteral("closing"));
        m_timer.stop();
        m_dialogTimer.stop();
        Frame()->close();
        return true;
    }

    QStringList m_commands;
    int m_next = 0;
    bool m_inCommand = false;
    bool m_pending = false;
    QString m_reportFolder;
    QString m_saveOutput, m_saveFolder;
    bool m_saveLogged = false;
    bool m_sawSaving = false;
    int m_boxesInSave = 0; // message boxes shown during the save under way
    CWatchedBoxes m_boxes;
    QPointer<QWidget> m_answered;
    QHash<QObject*, QString> m_pageTexts;
    QFile m_log;
    QTimer m_timer;
    QTimer m_dialogTimer;
    QElapsedTimer m_clock;
    // The `key` step under way.
    bool m_keyAwaited = false;
    int m_keysToCome = 0; // keys of the step the window has not received yet
    bool m_pressAwaited = false; // a `press` step under way
    int m_keyIndex = 0;
    QElapsedTimer m_keyClock;   // from the arrival of the step's last key
    QElapsedTimer m_shownClock; // from when the browser had shown its page
    QTimer m_grabTimer;
};

} // namespace

class CProgramDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        return key.compare(QLatin1String("tabrixdriver"), Qt::CaseInsensitive) == 0 ? new CProgramDriver : nullptr;
    }
};

#include "ProgramDriver.moc"
