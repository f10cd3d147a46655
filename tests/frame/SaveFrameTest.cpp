// The save road through the frame: Save (Ctrl+S and the commands) opens the real wizard, the
// export runs under the progress window, and each output ends in its report.
#include "controls/LinkStatic.h"
#include "export/StoreExporter.h"
#include "frame/DlgProgress.h"
#include "frame/FrameCommands.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "mail/MessageReading.h"
#include "platform/MessageBox.h"
#include "platform/CopyData.h"
#include "platform/MaildirStore.h"
#include "store/writer/StoreBuilder.h"
#include "support/ChooserSteps.h"
#include "support/EngineComparison.h"
#include "support/EngineStores.h"
#include "support/ExportFakes.h"
#include "support/Fixtures.h"
#include "support/ModalScript.h"
#include "support/MsgReaders.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedConfigHome.h"
#include "support/ScopedMaildir.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedTempDir.h"
#include "support/StoreWriterLayoutCheck.h"
#include "support/UrlCatcher.h"
#include "views/DlgOtherItemTypes.h"
#include "views/ListReportCtrl.h"
#include "views/VantrelFolderView.h"
#include "views/VantrelListView.h"
#include "views/VantrelOtherItemView.h"
#include "wizard/DlgSavedFiles.h"
#include "wizard/DlgSavedPstFiles.h"
#include "wizard/DlgSaving1.h"
#include "wizard/DlgSaving2.h"
#include "wizard/DlgSaving2_1.h"
#include "wizard/DlgSaving3.h"
#include "wizard/MelkoPropSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimeZone>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace storewriter;
using testsupport::ModalScript;

namespace {

QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

QByteArray SmallStore(int perFolder = 2)
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    SFolder& sub = inbox.AddFolder(QStringLiteral("Sub"));
    for (SFolder* folder : {&inbox, &sub}) {
        for (int i = 0; i < perFolder; ++i) {
            SMessage& m = folder->AddMessage();
            m.subject = QStringLiteral("%1 mail %2").arg(folder->name).arg(i);
            m.senderName = QStringLiteral("Ann");
            m.senderEmail = QStringLiteral("ann@example.org");
            m.deliveryTime = QDateTime(QDate(2022, 5, 6), QTime(7, 8, 9), QTimeZone::utc()).addSecs(i);
            m.body = QStringLiteral("body %1").arg(i);
        }
    }
    return b.Build(EStoreLayout::Unicode64, EStoreEncoding::Permutative);
}

/// What the wizard is told.
struct WizardChoice
{
    SaveOutput output = SaveOutput::Eml;
    QString destination = QString(); ///< chosen with Browse for file outputs
    bool typed = false;        ///< put into the box directly: a destination no chooser gives
    bool fromTop = false;
    QString prefix = QString();      ///< attached when not empty (PST)
    int split = 0;
    QString mailFolder = QString();  ///< picked for the Outlook Express store
};

void PickOption(QAbstractButton* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

/// The wizard's steps: its clicks, and the folder chooser that Browse opens.
void DriveWizard(ModalScript& script, const WizardChoice& c, QStringList* seenTexts = nullptr)
{
    const bool outlook = c.output == SaveOutput::Pst || c.output == SaveOutput::Msg;
    const bool store = c.output == SaveOutput::Pst || c.output == SaveOutput::OeStore;
    const bool chooser = c.output != SaveOutput::OeStore && !c.typed;
    script.Then([=](QWidget* modal) {
        auto* sheet = qobject_cast<CMelkoPropSheet*>(modal);
        ASSERT_NE(sheet, nullptr) << modal->objectName().toStdString();
        auto* page0 = qobject_cast<CDlgSaving1*>(sheet->page(0));
        auto* page1 = qobject_cast<CDlgSaving2*>(sheet->page(1));
        auto* page2 = qobject_cast<CDlgSaving2_1*>(sheet->page(2));
        auto* page3 = qobject_cast<CDlgSaving3*>(sheet->page(3));
        PickOption(outlook ? page0->Option1() : page0->Option2());
        sheet->button(QWizard::NextButton)->click();
        PickOption(store ? page1->Option1() : page1->Option2());
        sheet->button(QWizard::NextButton)->click();
        if (c.output == SaveOutput::Pst) {
            EXPECT_EQ(sheet->currentId(), 2);
            page2->SplitList()->setCurrentIndex(c.split);
            if (!c.prefix.isEmpty()) {
                PickOption(page2->AttachPrefix());
                QTest::keyClicks(page2->PrefixBox(), c.prefix);
            }
            sheet->button(QWizard::NextButton)->click();
        }
        EXPECT_EQ(sheet->currentId(), 3);
        if (seenTexts)
            *seenTexts << page3->Heading()->text();
        if (c.fromTop)
            PickOption(page3->HierarchyFromTop());
        if (c.typed)
            page3->DestinationBox()->setText(c.destination);
        else
            QTest::mouseClick(page3->BrowseButton(), Qt::LeftButton);
        sheet->button(QWizard::FinishButton)->click();
    });
    if (chooser)
        script.Then(testsupport::ChooseFolder(c.destination));
    else if (c.output == SaveOutput::OeStore)
        script.Then(testsupport::PickMailFolder(c.mailFolder));
}

/// What a result dialog showed.
struct ResultSeen
{
    QString type, text, link;
    QStringList rows;
    QList<QUrl> opened;
    bool stayedAfterLink = false;
};

/// The result dialog's step: note what it shows, click its link (which must leave it open), then OK.
void ReadResult(ModalScript& script, ResultSeen& seen)
{
    script.Then([&seen](QWidget* modal) {
        seen.type = modal->objectName();
        CLinkStatic* link = nullptr;
        if (auto* files = qobject_cast<CDlgSavedFiles*>(modal)) {
            seen.text = files->Text()->text();
            link = files->FolderLink();
        } else if (auto* pst = qobject_cast<CDlgSavedPstFiles*>(modal)) {
            seen.text = pst->Text()->text();
            link = pst->FolderLink();
            for (int r = 0; r < pst->FileList()->rowCount(); ++r)
                seen.rows << pst->FileList()->item(r, 0)->text() + QLatin1Char('|') + pst->FileList()->item(r, 1)->text();
        } else {
            ADD_FAILURE() << "not a result dialog: " << modal->objectName().toStdString();
            qobject_cast<QDialog*>(modal)->reject();
            return;
        }
        seen.link = link->text();
        testsupport::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, 4));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        seen.opened = catcher.urls;
        seen.stayedAfterLink = modal->isVisible();
        ModalScript::ClickButton(modal, QStringLiteral("OK"));
    });
}

/// Counts how often a widget was disabled.
struct DisableCounter : QObject
{
    int disabled = 0;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
            ++disabled;
        return false;
    }
};

class SaveFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousBoxes = SetMessageBoxes(&boxes);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        frame->show();
        for (QWidget* pane : Panes())
            pane->installEventFilter(&disables);
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageBoxes(previousBoxes);
        ProcessFlags::listing = ProcessFlags::busy = ProcessFlags::saving = false;
    }

    QList<QWidget*> Panes() const
    {
        return {frame->FolderView()->ShellTree(), frame->OtherItemView()->Panel(), frame->ListView()->ReportCtrl()};
    }
    /// Gives the frame an exporter over a store, with the folders whose names are listed checked
    /// (all when none are).
    CStoreExporter* Attach(const QString& storePath, const QStringList& checked = {})
    {
        auto* exporter = new CStoreExporter;
        exporter->SetWorkFolder(work.path() + QLatin1Char('/'));
        EXPECT_EQ(exporter->OpenStore(storePath), store::StoreError::None);
        exporter->SetSourceStorePath(storePath);
        for (const store::StoreFolder& f : exporter->StoreFolders())
            exporter->SetFolderChecked(f.nid, checked.isEmpty() || checked.contains(f.name));
        frame->SetExporter(exporter);
        return exporter;
    }
    CStoreExporter* AttachBuilt(const QByteArray& bytes, const QStringList& checked = {})
    {
        const QString path = stores.filePath(QStringLiteral("Archive.pst"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        return Attach(path, checked);
    }
    /// A stopped export says how many of the chosen folders' items were saved and how many not (the
    /// two add up to all of them), and which folders' items it did not reach.
    void ExpectAbortedWithEveryItemCounted(const ExportSummary& summary, int all) const
    {
        EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, all);
        const QString counts =
            QStringLiteral("Saving process aborted by user.\n%1 item(s) have been saved.\n%2 item(s) were not saved.")
                .arg(summary.written)
                .arg(summary.unwritten);
        EXPECT_TRUE(boxes.lastText.startsWith(counts)) << boxes.lastText.toStdString();
        EXPECT_EQ(boxes.lastText.contains(QLatin1String(" message(s) of the folder ")), summary.unwritten > 0)
            << boxes.lastText.toStdString();
    }
    /// Lets the exporter's own link start the real engine program beside the viewer.
    static CStoreExporter* UseRealEngine(CStoreExporter* exporter)
    {
        exporter->EngineLink().SetEngineFolder(testsupport::BinDir());
        exporter->EngineLink().SetLauncher(testsupport::PatientEngineStart());
        return exporter;
    }
    /// The shared fixture stores and a built one holding every kind of item.
    QStringList StoresToSave()
    {
        QStringList paths;
        for (const QFileInfo& f : QDir(testsupport::FixturesDir() + QStringLiteral("/pst")).entryInfoList({QStringLiteral("*.pst")}))
            paths << f.filePath();
        const QString built = stores.filePath(QStringLiteral("Archive.pst"));
        EXPECT_TRUE(enginetest::ItemsStore().Write(built, EStoreLayout::Unicode64, EStoreEncoding::Permutative));
        return paths << built;
    }
    void PressCtrlS()
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    }
    QString Out() const { return out.path(); }
    /// Makes a folder of the mail store for the picker to offer; gives its id.
    quint32 MakeMailFolder(const char* name)
    {
        std::unique_ptr<IStoreNamespace> store;
        EXPECT_EQ(CreateStoreNamespace(maildir.Root(), store), S_OK);
        EXPECT_EQ(store->Initialize(), S_OK);
        STOREFOLDERID id = 0;
        EXPECT_EQ(store->CreateFolder(FOLDERID_ROOT, name, id), S_OK);
        return id;
    }

    // The frame's record socket lies here, whatever temporary folder a run gives the engine.
    testsupport::ScopedRuntimeDir runtime;
    testsupport::ScopedConfigHome home;
    // No test ever writes into the user's own mail store.
    testsupport::ScopedMaildir maildir;
    CScriptedMessageBoxes boxes{IDYES};
    IMessageBoxes* previousBoxes = nullptr;
    QTemporaryDir work, out, stores;
    DisableCounter disables;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(SaveFrame, WithoutAnExporterSaveDoesNothing)
{
    frame->State().savedPstFiles = {QStringLiteral("A.PST")};
    PressCtrlS();
    frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
    frame->Action(ID_FILE_SAVE)->trigger();
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(frame->State().savedPstFiles.size(), 1);
    EXPECT_FALSE(frame->StopFlag());
    EXPECT_EQ(frame->Action(ID_SAVE_SELECTED_FOLDERS)->statusTip(), QStringLiteral("Save selected folders"));
    EXPECT_EQ(frame->Action(ID_FILE_SAVE)->statusTip(), QStringLiteral("Save the active document"));
}

TEST_F(SaveFrame, NoCheckedFolderAsksForOne)
{
    CStoreExporter* exporter = AttachBuilt(SmallStore(), {QStringLiteral("none")});
    exporter->SetFolderChecked(CStoreExporter::kStoreItem, true); // the store's own item does not count
    frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please select folder(s) to save"));
    EXPECT_FALSE(frame->StopFlag());
}

// EML files through the frame equal what the export road writes for the same stores: the shared
// fixture stores and a built one, with and without the hierarchy option.
TEST_F(SaveFrame, EmlFilesEndInTheSavedFilesDialog)
{
    REQUIRE_SHARED_FIXTURES();
    QStringList stores;
    for (const QFileInfo& f : QDir(testsupport::FixturesDir() + QStringLiteral("/pst")).entryInfoList({QStringLiteral("*.pst")}))
        stores << f.filePath();
    AttachBuilt(SmallStore());
    stores << this->stores.filePath(QStringLiteral("Archive.pst"));

    for (const QString& storePath : stores) {
        SCOPED_TRACE(storePath.toStdString());
        const bool fromTop = storePath.endsWith(QLatin1String("Archive.pst"));
        Attach(storePath);
        QTemporaryDir ours;
        ModalScript script;
        QStringList headings;
        DriveWizard(script, {.output = SaveOutput::Eml, .destination = ours.path(), .fromTop = fromTop}, &headings);
        ResultSeen seen;
        ReadResult(script, seen);
        PressCtrlS();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(headings, QStringList{QStringLiteral("Select the desired location to save EML file(s)")});
        EXPECT_EQ(seen.type, QStringLiteral("CDlgSavedFiles"));
        EXPECT_EQ(seen.text, QStringLiteral("EML files have been saved successfully to the following location:"));
        EXPECT_EQ(seen.link, ours.path() + QLatin1Char('/'));
        ASSERT_EQ(seen.opened.size(), 1);
        EXPECT_EQ(QDir(seen.opened[0].toLocalFile()), QDir(ours.path()));
        EXPECT_TRUE(seen.stayedAfterLink);

        // The same export straight through the exporter.
        QTemporaryDir reference;
        CStoreExporter direct;
        direct.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(direct.OpenStore(storePath), store::StoreError::None);
        direct.SetSourceStorePath(storePath);
        for (const store::StoreFolder& f : direct.StoreFolders())
            direct.SetFolderChecked(f.nid, true);
        ASSERT_EQ(direct.Export(0, 0, fromTop, reference.path(), 0, 0, QString()), ExportResult::Done);
        const QStringList files = FilesBelow(ours.path());
        EXPECT_FALSE(files.isEmpty());
        EXPECT_EQ(files, FilesBelow(reference.path()));
        for (const QString& file : files) {
            EmlSummary mine, theirs;
            ReadEmlSummary(ours.filePath(file), mine);
            ReadEmlSummary(reference.filePath(file), theirs);
            EXPECT_EQ(mine.Subject, theirs.Subject) << file.toStdString();
            EXPECT_EQ(mine.From, theirs.From) << file.toStdString();
            EXPECT_EQ(mine.TextBody, theirs.TextBody) << file.toStdString();
        }
    }
    EXPECT_EQ(disables.disabled, 3 * int(stores.size()));
    for (QWidget* pane : Panes())
        EXPECT_TRUE(pane->isEnabled());
    EXPECT_FALSE(frame->ProgressWindow()->isVisible());
    EXPECT_FALSE(ProcessFlags::saving);
    EXPECT_EQ(boxes.count, 0);
}

// PST, MSG and the Outlook Express store go through the export interfaces; the engine's reports
// reach the frame's lists as its file reports would.
TEST_F(SaveFrame, EngineAndMailStoreOutputsEndInTheirReports)
{
    CStoreExporter* exporter = AttachBuilt(SmallStore(), {QStringLiteral("Inbox"), QStringLiteral("Sub")});
    testsupport::RecordingEngine engine;
    engine.exporter = exporter;
    exporter->SetOutlookEngine(&engine);
    int closes = 0;
    engine.onClose = [&] {
        // A report arrives for each PST the engine finished; the first close only stops an old engine.
        if (closes++ == 1) {
            frame->State().savedPstFiles << QStringLiteral("/home/ann/Saved Mail/p-ARCHIVE.PST")
                                         << QStringLiteral("/home/ann/Saved Mail/p-ARCHIVE (2).PST");
            frame->State().pstStoreNames << QStringLiteral("p-ARCHIVE") << QStringLiteral("p-ARCHIVE (2)");
        }
    };

    // PST: the prefix and split choice reach the engine; the dialog lists the last report first.
    {
        ModalScript script;
        DriveWizard(script, {.output = SaveOutput::Pst, .destination = Out(), .fromTop = true, .prefix = QStringLiteral("p-"), .split = 3});
        ResultSeen seen;
        ReadResult(script, seen);
        PressCtrlS();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(engine.calls.value(1), QStringLiteral("Start|%1/|p-ARCHIVE.PST||0").arg(Out()));
        EXPECT_TRUE(engine.calls.contains(QStringLiteral("SendFolder|Top of Personal Folders\\Inbox\\Sub\\|1")));
        EXPECT_EQ(engine.calls.count(QStringLiteral("SendItem|")), 4);
        EXPECT_EQ(seen.type, QStringLiteral("CDlgSavedPstFiles"));
        // Each file as it is on disk: upper-cased, the path would name nothing here.
        EXPECT_EQ(seen.rows, (QStringList{QStringLiteral("/home/ann/Saved Mail/p-ARCHIVE (2).PST|p-ARCHIVE (2)"),
                                          QStringLiteral("/home/ann/Saved Mail/p-ARCHIVE.PST|p-ARCHIVE")}));
        EXPECT_EQ(seen.link, Out() + QLatin1Char('/'));
        EXPECT_TRUE(seen.stayedAfterLink);
    }
    // MSG: one target file per item below the destination.
    {
        engine.calls.clear();
        ModalScript script;
        DriveWizard(script, {.output = SaveOutput::Msg, .destination = Out()});
        ResultSeen seen;
        ReadResult(script, seen);
        frame->Action(ID_FILE_SAVE)->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(engine.calls.contains(
            QStringLiteral("SendItem|%1/Top of Personal Folders/Inbox/Sub/2.msg").arg(Out())));
        EXPECT_EQ(seen.type, QStringLiteral("CDlgSavedFiles"));
        EXPECT_EQ(seen.text, QStringLiteral("MSG files have been saved successfully to the following location:"));
        EXPECT_EQ(seen.link, Out() + QLatin1Char('/'));
    }
    // The Outlook Express store: the picked folder of the user's mail store is where the export goes.
    {
        MakeMailFolder("Recovered");
        ModalScript script;
        DriveWizard(script, {.output = SaveOutput::OeStore, .mailFolder = QStringLiteral("Recovered")});
        boxes.count = 0;
        frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(boxes.count, 1);
        EXPECT_EQ(boxes.lastText, QStringLiteral("Data has been saved in Outlook Express. Open the destination Outlook "
                                                 "Express folder to see the recovered items."));
        QStringList delivered;
        // Maildir++ folders are hidden folders of the root.
        QDirIterator it(maildir.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.dir().dirName() == QLatin1String("new"))
                delivered << QDir(maildir.Root()).relativeFilePath(file.filePath());
        }
        EXPECT_EQ(delivered.size(), 4);
        QStringList subjects;
        for (const QString& path : delivered) {
            EXPECT_TRUE(path.startsWith(QStringLiteral(".Recovered."))) << path.toStdString();
            EmlSummary summary;
            ReadEmlSummary(QDir(maildir.Root()).filePath(path), summary);
            subjects << QFileInfo(path).dir().path().section(QLatin1Char('/'), 0, 0) + QLatin1Char('|') + summary.Subject;
        }
        subjects.sort();
        // The default store, at the scratch MAILDIR: each message in the folder its own was made into.
        EXPECT_EQ(subjects, (QStringList{QStringLiteral(".Recovered.Top of Personal Folders.Inbox.Sub|Sub mail 0"),
                                         QStringLiteral(".Recovered.Top of Personal Folders.Inbox.Sub|Sub mail 1"),
                                         QStringLiteral(".Recovered.Top of Personal Folders.Inbox|Inbox mail 0"),
                                         QStringLiteral(".Recovered.Top of Personal Folders.Inbox|Inbox mail 1")}));
    }
    exporter->SetOutlookEngine(nullptr);
}

// An export that did not save everything says what failed, how much was saved and how much not
// (every item of the chosen folders), and shows no result dialog.
TEST_F(SaveFrame, FailedExportsSayWhatFailed)
{
    CStoreExporter* exporter = AttachBuilt(SmallStore(), {QStringLiteral("Inbox")});
    testsupport::RecordingEngine engine;
    exporter->SetOutlookEngine(&engine);
    QFile blocker(out.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        WizardChoice choice;
        bool engineStarts, engineTakes, engineFinishes;
        QString text;
    };
    const QString notReached = QStringLiteral("\n\nNot saved, or saved damaged:\n2 message(s) of the folder Top of "
                                              "Personal Folders\\Inbox\\: the export ended before they were saved.");
    const Case cases[] = {
        // Each item lost is named with its reason.
        {{.output = SaveOutput::Eml, .destination = blocker.fileName(), .typed = true}, true, true, true,
         QStringLiteral("Saving failed: The message \"Inbox mail 0\" could not be saved: writing %1/Top of Personal "
                        "Folders/Inbox/1.eml failed: Not a directory.\n0 item(s) have been saved.\n2 item(s) could not "
                        "be saved.\n\nNot saved, or saved damaged:\n\"Inbox mail 0\": writing %1/Top of Personal "
                        "Folders/Inbox/1.eml failed: Not a directory.\n\"Inbox mail 1\": writing %1/Top of Personal "
                        "Folders/Inbox/2.eml failed: Not a directory.")
             .arg(blocker.fileName())},
        {{.output = SaveOutput::Msg, .destination = Out()}, true, false, true,
         QStringLiteral("Saving failed: The engine did not take an item (\"Inbox mail 0\").\n0 item(s) have been "
                        "saved.\n2 item(s) could not be saved.\n\nNot saved, or saved damaged:\n\"Inbox mail 0\": the "
                        "engine did not take it.\n1 message(s) of the folder Top of Personal Folders\\Inbox\\: the "
                        "export ended before they were saved.")},
        {{.output = SaveOutput::Pst, .destination = Out()}, false, true, true,
         QStringLiteral("Saving failed: The engine that writes PST and MSG files could not be started.\n0 item(s) "
                        "have been saved.\n2 item(s) could not be saved.")
             + notReached},
        {{.output = SaveOutput::Pst, .destination = Out()}, true, true, false,
         QStringLiteral("Saving failed: The PST file being written could not be finished.\n0 item(s) have been saved."
                        "\n2 item(s) could not be saved.\n\nNot saved, or saved damaged:\n2 item(s) written into the "
                        "PST file that could not be finished.")},
        {{.output = SaveOutput::Pst, .destination = blocker.fileName(), .typed = true}, true, true, true,
         QStringLiteral("Saving failed: The PST file could not be written to %1/: it is not a folder.\n0 item(s) "
                        "have been saved.\n2 item(s) could not be saved.").arg(blocker.fileName())
             + notReached},
        {{.output = SaveOutput::OeStore, .mailFolder = QStringLiteral("Inbox")}, true, true, true,
         QStringLiteral("Saving failed: The Outlook Express store could not be opened.\n0 item(s) have been saved."
                        "\n2 item(s) could not be saved.")
             + notReached},
    };
    MakeMailFolder("Inbox");
    testsupport::FakeOeStore closedStore;
    closedStore.opens = false;
    exporter->SetOutlookExpressStore(&closedStore);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.choice.output));
        engine.startResult = c.engineStarts;
        engine.acceptItems = c.engineTakes;
        engine.closesWhole = c.engineFinishes;
        ModalScript script;
        DriveWizard(script, c.choice);
        engine.calls.clear();
        boxes.count = 0;
        frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
        EXPECT_TRUE(script.Done());
        // Only the engine that did not start is said to have failed so.
        EXPECT_EQ(boxes.count, c.engineStarts ? 1 : 2);
        if (c.text.contains(QLatin1String("could not be written to")) && c.choice.output == SaveOutput::Pst) {
            EXPECT_TRUE(engine.calls.isEmpty()) << "no engine is started for a folder that cannot take the file";
        }
        EXPECT_FALSE(script.Seen().contains(QStringLiteral("CDlgSavedFiles")));
        EXPECT_FALSE(script.Seen().contains(QStringLiteral("CDlgSavedPstFiles")));
        EXPECT_EQ(boxes.lastText.toStdString(), c.text.toStdString());
        for (QWidget* pane : Panes())
            EXPECT_TRUE(pane->isEnabled());
    }
    exporter->SetOutlookEngine(nullptr);
    exporter->SetOutlookExpressStore(nullptr);
}

// Cancel in the progress window, confirmed, stops the export at its next step: nothing after the
// message in hand is written.
TEST_F(SaveFrame, CancelInTheProgressWindowStopsTheExport)
{
    CStoreExporter* exporter = AttachBuilt(SmallStore(150));
    CDlgProgress* progress = frame->ProgressWindow();
    int filesAtCancel = -1;
    QStringList linesAtCancel;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!ProcessFlags::saving || filesAtCancel >= 0 || FilesBelow(Out()).size() < 5)
            return;
        EXPECT_TRUE(progress->isVisible());
        for (int i = 0; i < 3; ++i)
            linesAtCancel << progress->Line(i)->text();
        filesAtCancel = int(FilesBelow(Out()).size());
        QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
    });
    watcher.start();
    ModalScript script;
    DriveWizard(script, {.output = SaveOutput::Eml, .destination = Out()});
    PressCtrlS();
    watcher.stop();
    EXPECT_TRUE(script.Done());
    ASSERT_GE(filesAtCancel, 5);
    EXPECT_LT(filesAtCancel, 300);
    // The message in hand when Cancel is pressed is finished whole; nothing after it is written.
    const int filesAfter = int(FilesBelow(Out()).size());
    EXPECT_GE(filesAfter, filesAtCancel);
    EXPECT_LE(filesAfter, filesAtCancel + 1);
    EXPECT_TRUE(linesAtCancel.value(0).startsWith(QStringLiteral("Saving Folder : Top of Personal Folders\\Inbox\\")));
    EXPECT_TRUE(linesAtCancel.value(1).startsWith(QStringLiteral("Saving ")));
    EXPECT_TRUE(linesAtCancel.value(2).contains(QStringLiteral(" mail ")));
    ExpectAbortedWithEveryItemCounted(exporter->LastExportSummary(), 300);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(frame->StopFlag());
}

// Cancel on any page of the wizard: nothing is exported and the panes are never disabled.
TEST_F(SaveFrame, CancelAtEachPageExportsNothing)
{
    AttachBuilt(SmallStore());
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        ModalScript script;
        script.Then([page](QWidget* modal) {
            auto* sheet = qobject_cast<CMelkoPropSheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            PickOption(qobject_cast<CDlgSaving1*>(sheet->page(0))->Option1());
            while (sheet->currentId() < page)
                sheet->button(QWizard::NextButton)->click();
            EXPECT_EQ(sheet->currentId(), page);
            sheet->button(QWizard::CancelButton)->click();
        });
        PressCtrlS();
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(FilesBelow(Out()).isEmpty());
        EXPECT_EQ(disables.disabled, 0);
        EXPECT_FALSE(frame->ProgressWindow()->isVisible());
        EXPECT_EQ(boxes.count, 0);
        EXPECT_TRUE(frame->StopFlag()); // the next listing clears it
    }
}

// Save while a folder is being listed stops the listing; the wizard opens once it has ended.
TEST_F(SaveFrame, SaveDuringAListingOpensTheWizardWhenItEnds)
{
    AttachBuilt(SmallStore());
    QTemporaryDir mail;
    for (int i = 0; i < 50; ++i) {
        QFile f(mail.filePath(QStringLiteral("m%1.eml").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("From: a@b.c\r\nSubject: s\r\n\r\nbody\r\n");
    }
    bool listingWhenOpened = true;
    ModalScript script;
    script.Then([&](QWidget* modal) {
        listingWhenOpened = ProcessFlags::listing || ProcessFlags::busy;
        qobject_cast<QDialog*>(modal)->reject();
    });
    QTimer::singleShot(0, frame.get(), [this] {
        EXPECT_TRUE(ProcessFlags::busy);
        frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
        EXPECT_TRUE(frame->SaveDeferred());
    });
    frame->OnFolderSelected(mail.path());
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(listingWhenOpened);
    EXPECT_LT(frame->RowCount(), 50); // the listing stopped
    EXPECT_FALSE(frame->SaveDeferred());
}

// A second Save during an export only empties the lists: the PST dialog lists what came after it.
TEST_F(SaveFrame, SecondSaveDuringAnExportOnlyEmptiesTheLists)
{
    CStoreExporter* exporter = AttachBuilt(SmallStore(), {QStringLiteral("Inbox")});
    testsupport::RecordingEngine engine;
    exporter->SetOutlookEngine(&engine);
    engine.onClose = [&] {
        if (engine.calls.count(QStringLiteral("SendItem|")) > 0) {
            frame->State().savedPstFiles << QStringLiteral("after.pst");
            frame->State().pstStoreNames << QStringLiteral("After");
        }
    };
    // While the first message is under way: a report, then a second Save, which forgets it.
    bool secondSave = false;
    QObject::connect(frame->ProgressWindow()->ProgressBar(), &QProgressBar::valueChanged, frame.get(), [&](int value) {
        if (value == 0 || secondSave)
            return;
        secondSave = true;
        frame->State().savedPstFiles << QStringLiteral("before.pst");
        frame->State().pstStoreNames << QStringLiteral("Before");
        frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
        EXPECT_TRUE(frame->State().savedPstFiles.isEmpty() && frame->State().pstStoreNames.isEmpty());
        EXPECT_TRUE(ProcessFlags::saving);
    });
    ModalScript script;
    DriveWizard(script, {.output = SaveOutput::Pst, .destination = Out()});
    ResultSeen seen;
    ReadResult(script, seen);
    PressCtrlS();
    EXPECT_TRUE(secondSave);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Seen().count(QStringLiteral("CMelkoPropSheet")), 1);
    EXPECT_EQ(seen.rows, QStringList{QStringLiteral("after.pst|After")});
    EXPECT_EQ(engine.calls.count(QStringLiteral("SendItem|")), 2);
    exporter->SetOutlookEngine(nullptr);
}

// A close confirmed during an export waits for the export to stop, then closes without a report.
TEST_F(SaveFrame, CloseDuringAnExportClosesWhenItHasStopped)
{
    AttachBuilt(SmallStore(150));
    int filesAtClose = -1;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!ProcessFlags::saving || filesAtClose >= 0 || FilesBelow(Out()).size() < 3)
            return;
        filesAtClose = int(FilesBelow(Out()).size());
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(frame->isVisible());
    });
    watcher.start();
    ModalScript script;
    DriveWizard(script, {.output = SaveOutput::Eml, .destination = Out()});
    PressCtrlS();
    watcher.stop();
    ASSERT_GE(filesAtClose, 3);
    const int filesAfter = int(FilesBelow(Out()).size());
    EXPECT_GE(filesAfter, filesAtClose);
    EXPECT_LE(filesAfter, filesAtClose + 1) << "at most the message in hand is finished";
    EXPECT_EQ(boxes.lastText, QStringLiteral("Are you sure, you want to close this application ?"));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(ProcessFlags::saving);
}

// PST through the real engine program: the result dialog lists the store the engine reported to the
// frame's receiver, the engine has ended, and the store holds what the EML road writes.
TEST_F(SaveFrame, PstThroughTheRealEngineEndsInTheStoreDialog)
{
    REQUIRE_SHARED_FIXTURES();
    int compared = 0;
    for (const QString& storePath : StoresToSave()) {
        SCOPED_TRACE(storePath.toStdString());
        testsupport::ScopedTempDir temp; // the item header file meets no other test's
        CStoreExporter* exporter = UseRealEngine(Attach(storePath));
        QTemporaryDir dest;
        ModalScript script;
        QStringList headings;
        DriveWizard(script, {.output = SaveOutput::Pst, .destination = dest.path()}, &headings);
        ResultSeen seen;
        ReadResult(script, seen);
        PressCtrlS();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(boxes.count, 0) << boxes.lastText.toStdString();
        EXPECT_TRUE(testsupport::EngineEnded(exporter->EngineLink().WindowTitle()));
        EXPECT_EQ(exporter->LastExportSummary().result, ExportResult::Done)
            << exporter->LastExportSummary().failure.toStdString();

        const QString name = QFileInfo(storePath).completeBaseName().toUpper();
        const QString pst = dest.filePath(name + QStringLiteral(".PST"));
        EXPECT_EQ(headings, QStringList{QStringLiteral("Select the desired location to save PST file")});
        EXPECT_EQ(seen.type, QStringLiteral("CDlgSavedPstFiles"));
        EXPECT_EQ(seen.rows, QStringList{pst + QLatin1Char('|') + name});
        EXPECT_EQ(seen.link, dest.path() + QLatin1Char('/'));
        EXPECT_EQ(FilesBelow(dest.path()), QStringList{name + QStringLiteral(".PST")});
        QFile file(pst);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const storewritertest::SLayoutReport layout = storewritertest::CheckLayout(file.readAll());
        EXPECT_TRUE(layout.problems.isEmpty()) << layout.problems.join(QLatin1Char('\n')).toStdString();
        if (enginetest::HaveStoreReaders())
            compared += enginetest::ExpectPstsMatchEmlRoad(storePath, {pst});
    }
    if (enginetest::HaveStoreReaders()) {
        EXPECT_GT(compared, 0);
    }
}

// MSG files through the real engine program: the result dialog names the output folder, and the
// files, read by msgconvert and olefile, hold what the EML road writes.
TEST_F(SaveFrame, MsgFilesThroughTheRealEngineEndInTheSavedFilesDialog)
{
    REQUIRE_SHARED_FIXTURES();
    if (!testsupport::HaveMsgconvert())
        GTEST_SKIP() << "msgconvert is not installed";
    int compared = 0;
    for (const QString& storePath : StoresToSave()) {
        SCOPED_TRACE(storePath.toStdString());
        testsupport::ScopedTempDir temp;
        CStoreExporter* exporter = UseRealEngine(Attach(storePath));
        QTemporaryDir dest;
        ModalScript script;
        DriveWizard(script, {.output = SaveOutput::Msg, .destination = dest.path(), .fromTop = true});
        ResultSeen seen;
        ReadResult(script, seen);
        frame->Action(ID_SAVE_SELECTED_FOLDERS)->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(boxes.count, 0) << boxes.lastText.toStdString();
        EXPECT_TRUE(testsupport::EngineEnded(exporter->EngineLink().WindowTitle()));
        EXPECT_EQ(seen.type, QStringLiteral("CDlgSavedFiles"));
        EXPECT_EQ(seen.text, QStringLiteral("MSG files have been saved successfully to the following location:"));
        EXPECT_EQ(seen.link, dest.path() + QLatin1Char('/'));
        ASSERT_EQ(seen.opened.size(), 1);
        EXPECT_EQ(QDir(seen.opened[0].toLocalFile()), QDir(dest.path()));
        EXPECT_TRUE(frame->State().savedPstFiles.isEmpty());

        const QStringList files = FilesBelow(dest.path());
        EXPECT_EQ(int(files.size()), exporter->LastExportSummary().written);
        for (const QString& f : files)
            EXPECT_TRUE(f.endsWith(QLatin1String(".msg"))) << f.toStdString();
        compared += enginetest::ExpectMsgsMatchEmlRoad(storePath, dest.path());
    }
    EXPECT_GT(compared, 0);
}

// Cancel in the progress window midway through an engine export: the export stops, the engine is
// closed (finishing what it has), and nothing after the item in hand reaches the output.
TEST_F(SaveFrame, CancelDuringAnEngineExportClosesTheEngineAndWritesNothingMore)
{
    for (const SaveOutput output : {SaveOutput::Msg, SaveOutput::Pst}) {
        SCOPED_TRACE(int(output));
        testsupport::ScopedTempDir temp;
        CStoreExporter* exporter = UseRealEngine(AttachBuilt(SmallStore(150)));
        QTemporaryDir dest;
        CDlgProgress* progress = frame->ProgressWindow();
        int writtenAtCancel = -1;
        QStringList filesAtCancel;
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!ProcessFlags::saving || writtenAtCancel >= 0 || exporter->LastExportSummary().written < 5)
                return;
            EXPECT_TRUE(progress->isVisible());
            writtenAtCancel = exporter->LastExportSummary().written;
            // Finished files only: one being written has a passing name until it is whole.
            for (const QString& f : FilesBelow(dest.path()))
                if (f.endsWith(QLatin1String(".msg")))
                    filesAtCancel << f;
            QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
        });
        watcher.start();
        ModalScript script;
        DriveWizard(script, {.output = output, .destination = dest.path()});
        boxes.count = 0;
        PressCtrlS();
        watcher.stop();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Seen().size(), 2) << "the wizard and its folder chooser only";
        ExpectAbortedWithEveryItemCounted(exporter->LastExportSummary(), 300);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_TRUE(testsupport::EngineEnded(exporter->EngineLink().WindowTitle()));
        ASSERT_GE(writtenAtCancel, 5);
        EXPECT_LT(writtenAtCancel, 300);
        // The item handed to the engine and the one in hand when Cancel is pressed are finished
        // and sent; nothing after them.
        const int written = exporter->LastExportSummary().written;
        EXPECT_GE(written, writtenAtCancel);
        EXPECT_LE(written, writtenAtCancel + 2);

        if (output == SaveOutput::Msg) {
            // The engine writes an item while the next one is prepared: the last one it answered
            // for may still be on its way, the one handed over after it already written.
            EXPECT_GE(int(filesAtCancel.size()), writtenAtCancel - 1);
            EXPECT_LE(int(filesAtCancel.size()), writtenAtCancel + 1);
            const QStringList filesAfter = FilesBelow(dest.path());
            EXPECT_EQ(int(filesAfter.size()), written);
            for (const QString& f : filesAtCancel)
                EXPECT_TRUE(filesAfter.contains(f)) << f.toStdString();
            continue;
        }
        // The store the engine finished on its close holds the items sent before the Cancel, whole.
        const QString pst = dest.filePath(QStringLiteral("ARCHIVE.PST"));
        EXPECT_EQ(frame->State().savedPstFiles, QStringList{pst});
        QFile file(pst);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const storewritertest::SLayoutReport layout = storewritertest::CheckLayout(file.readAll());
        EXPECT_TRUE(layout.problems.isEmpty()) << layout.problems.join(QLatin1Char('\n')).toStdString();
        // The items the EML road writes first for the same store, by their numbers in its walk.
        QTemporaryDir sourceEml, pstEml;
        const auto emlSubjects = [this](const QString& storePath, const QString& folder, int firstN) {
            CStoreExporter reader;
            reader.SetWorkFolder(work.path() + QLatin1Char('/'));
            EXPECT_EQ(reader.OpenStore(storePath), store::StoreError::None);
            for (const store::StoreFolder& f : reader.StoreFolders())
                reader.SetFolderChecked(f.nid, true);
            EXPECT_EQ(reader.Export(0, 0, 0, folder, 0, 0, QString()), ExportResult::Done);
            QStringList subjects;
            for (const QString& f : FilesBelow(folder)) {
                const int number = QFileInfo(f).completeBaseName().toInt();
                if (firstN >= 0 && (QFileInfo(f).dir().dirName() != QLatin1String("Inbox") || number > firstN))
                    continue;
                EmlSummary summary;
                ReadEmlSummary(QDir(folder).filePath(f), summary);
                subjects << summary.Subject;
            }
            subjects.sort();
            return subjects;
        };
        const QStringList subjects = emlSubjects(pst, pstEml.path(), -1);
        const QStringList sent = emlSubjects(stores.filePath(QStringLiteral("Archive.pst")), sourceEml.path(), written);
        EXPECT_EQ(int(sent.size()), written);
        EXPECT_EQ(subjects, sent);
    }
}

// The link waits for the engine program to start (half a second at least): the window answers
// meanwhile, and a Cancel given then stops the export before any item is sent.
TEST_F(SaveFrame, TheWindowAnswersWhileTheEngineStarts)
{
    testsupport::ScopedTempDir temp;
    CStoreExporter* exporter = UseRealEngine(AttachBuilt(SmallStore()));
    bool answered = false;
    bool whileWaiting = false;
    exporter->EngineLink().SetLauncher(
        [&, start = testsupport::PatientEngineStart()](const QString& program, const QStringList& arguments) {
            QTimer::singleShot(0, frame.get(), [&] {
                answered = true;
                // Until the link has found the engine, nothing of the run can reach it.
                whileWaiting = exporter->EngineLink().EngineGone();
                QTest::mouseClick(frame->ProgressWindow()->CancelButton(), Qt::LeftButton);
            });
            return start(program, arguments);
        });
    QTemporaryDir dest;
    ModalScript script;
    DriveWizard(script, {.output = SaveOutput::Pst, .destination = dest.path()});
    PressCtrlS();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(answered);
    EXPECT_TRUE(whileWaiting);
    ExpectAbortedWithEveryItemCounted(exporter->LastExportSummary(), 4);
    EXPECT_EQ(exporter->LastExportSummary().written, 0);
    EXPECT_TRUE(testsupport::EngineEnded(exporter->EngineLink().WindowTitle()));
}
