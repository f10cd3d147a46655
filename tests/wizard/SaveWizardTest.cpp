// The save wizard driven as a user drives it: its texts for both output families, the page order,
// the prefix and destination checks, Browse, the help links and its look.
#include "controls/LinkStatic.h"
#include "frame/FrameMessages.h"
#include "platform/MessageBox.h"
#include "support/Fixtures.h"
#include "platform/MaildirStore.h"
#include "support/ChooserSteps.h"
#include "support/ModalScript.h"
#include "support/ScopedMaildir.h"
#include "wizard/DlgSaving1.h"
#include "wizard/DlgSaving2.h"
#include "wizard/DlgSaving2_1.h"
#include "wizard/DlgSaving3.h"
#include "wizard/MelkoPropSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::ModalScript;

namespace {

// Stands for the main window: records the help links the wizard sends it.
struct HelpLinkCatcher : QWidget {
    // The wParam of each help-link message, in arrival order.
    QList<int> links;
    bool event(QEvent* e) override
    {
        // Only WM_HELP_LINK is caught; every other event takes the normal path.
        if (e->type() != WM_HELP_LINK)
            return QWidget::event(e);
        auto* message = static_cast<CFrameMessage*>(e);
        links << message->wParam.toInt();
        // Setting result to 1 and returning true mark the message as handled.
        message->result = 1;
        return true;
    }
};

class SaveWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the sheet is built, so any box raised during construction is caught.
        previousBoxes = SetMessageBoxes(&boxes);
        // The catcher is the sheet's parent, so help links reach it.
        sheet = std::make_unique<CMelkoPropSheet>(QStringLiteral("Recovery selection Wizard"), &mainWindow, 0);
        // The tests read outputFamily, store, lastBrowsedFolder and oeParentFolderId back from
        // this object.
        sheet->SetSaveChoices(&choices);
        for (CSavingPage* page : std::initializer_list<CSavingPage*>{&page0, &page1, &page2, &page3})
            sheet->AddPage(page);
        sheet->show();
    }
    void TearDown() override
    {
        // The sheet is destroyed before the previous message boxes come back.
        sheet.reset();
        SetMessageBoxes(previousBoxes);
    }

    void Press(QWizard::WizardButton which)
    {
        QAbstractButton* button = sheet->button(which);
        // A hidden or disabled button fails the test instead of being clicked without effect; the
        // ASSERT ends only Press, not the caller.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << which;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks 6 pixels in from the left at half height, so the click lands inside even a narrow
    // button.
    static void Pick(QAbstractButton* option) { QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2)); }
    // Pages 0 and 1 for an output, ending on the page after page 1.
    void ChooseOutput(SaveOutput output)
    {
        // Pst and Msg are the Outlook family, picked with page 0's first option; Pst and OeStore
        // are the store outputs, picked with page 1's first option.
        const bool outlook = output == SaveOutput::Pst || output == SaveOutput::Msg;
        const bool store = output == SaveOutput::Pst || output == SaveOutput::OeStore;
        Pick(outlook ? page0.Option1() : page0.Option2());
        Press(QWizard::NextButton);
        Pick(store ? page1.Option1() : page1.Option2());
        Press(QWizard::NextButton);
    }
    // Heading and two help lines, then the two option texts if a is given; b must then be given
    // too.
    QStringList Texts(const CSavingPage& page, QRadioButton* a = nullptr, QRadioButton* b = nullptr) const
    {
        QStringList texts = {page.Heading()->text(), page.Help1()->text(), page.Help2()->text()};
        if (a)
            texts << a->text() << b->text();
        return texts;
    }
    // True only when the button is both visible and enabled.
    bool ButtonShown(QWizard::WizardButton which) const
    {
        return sheet->button(which)->isVisible() && sheet->button(which)->isEnabled();
    }

    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
    HelpLinkCatcher mainWindow;
    CSaveChoices choices;
    CDlgSaving1 page0;
    CDlgSaving2 page1;
    CDlgSaving2_1 page2;
    CDlgSaving3 page3;
    std::unique_ptr<CMelkoPropSheet> sheet;
};

} // namespace

TEST_F(SaveWizard, PagesShowTheTextsOfEachOutputFamily)
{
    EXPECT_EQ(sheet->currentId(), 0);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Select Output Type"));
    EXPECT_EQ(Texts(page0, page0.Option1(), page0.Option2()),
              (QStringList{QStringLiteral("Select the output type option to save the recovered data"),
                           QStringLiteral("Select this option to save the recovered data in Microsoft Outlook."),
                           QStringLiteral("Select this option to save the recovered data in Outlook Express."),
                           QStringLiteral("Save In Outlook"), QStringLiteral("Save In Outlook Express")}));
    EXPECT_TRUE(page0.Option1()->isChecked());
    // The heading and both options of page 0 are bold.
    EXPECT_TRUE(page0.Heading()->font().bold() && page0.Option1()->font().bold() && page0.Option2()->font().bold());

    struct Family {
        bool outlook;
        QStringList texts;
    };
    const Family families[] = {
        {true,
         {QStringLiteral("Select the desired MS Outlook file format to save the recovered data"),
          QStringLiteral("Select this option to save data in a new PST file"),
          QStringLiteral("Select this option to save all items in individual MSG files. Drag or double-click MSG files "
                         "to view its content in MS Outlook"),
          QStringLiteral("Save in PST"), QStringLiteral("Save in MSG")}},
        {false,
         {QStringLiteral("Select the desired Outlook Express option to save the recovered data"),
          QStringLiteral("Select this option to save the recovered data in OE store. Output file will be saved in DBX "
                         "format"),
          QStringLiteral("Select this option to save all items in individual EML files.  Drag or double-click EML "
                         "files to view its content in Outlook Express"),
          QStringLiteral("Save in OE Store"), QStringLiteral("Save in EML")}},
    };
    // Page 1's texts follow page 0's choice; Back returns to page 0 for the next family.
    for (const Family& family : families) {
        Pick(family.outlook ? page0.Option1() : page0.Option2());
        Press(QWizard::NextButton);
        EXPECT_EQ(sheet->currentId(), 1);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Select Output Type"));
        EXPECT_EQ(Texts(page1, page1.Option1(), page1.Option2()), family.texts);
        Press(QWizard::BackButton);
    }

    // PST output leads to page 2.
    ChooseOutput(SaveOutput::Pst);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Manage Recovered PST"));
    // The first help text holds a literal CR LF between its two sentences.
    EXPECT_EQ(Texts(page2),
              (QStringList{QStringLiteral("Manage recovered PST data using Split option and Attach prefix to store name"),
                           QStringLiteral("Select \"Do not split file\" option if you want to create single PST "
                                          "file.\r\nSelect other PST size split options, if you want to split the PST "
                                          "file after a particular size."),
                           QStringLiteral("Select \"Attach Prefix to Store Name\" option to add prefix to store name "
                                          "that will be visible in Ms Outlook.")}));
    EXPECT_EQ(page2.SplitLabel()->text(), QStringLiteral("Split Option : "));
    EXPECT_EQ(page2.PrefixLabel()->text(), QStringLiteral("Store name prefix : "));
    EXPECT_EQ(page2.AttachPrefix()->text(), QStringLiteral("Attach prefix to store name "));
    QStringList split;
    for (int i = 0; i < page2.SplitList()->count(); ++i)
        split << page2.SplitList()->itemText(i);
    EXPECT_EQ(split, (QStringList{QStringLiteral("Do not split file"), QStringLiteral("Split file after 1gb"),
                                  QStringLiteral("Split file after 1.5 gb"), QStringLiteral("Split file after 2gb"),
                                  QStringLiteral("Split file after 2.5gb"), QStringLiteral("Split file after 3gb"),
                                  QStringLiteral("Split file after 3.5gb")}));
    // Defaults: no split, prefix unchecked and its box disabled.
    EXPECT_EQ(page2.SplitList()->currentIndex(), 0);
    EXPECT_FALSE(page2.AttachPrefix()->isChecked());
    EXPECT_FALSE(page2.PrefixBox()->isEnabled());
    Press(QWizard::NextButton);

    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Select Destination Path"));
    EXPECT_EQ(page3.PathLabel()->text(), QStringLiteral("Saving Path"));
    EXPECT_EQ(page3.BrowseButton()->text(), QStringLiteral("&Browse"));
    EXPECT_EQ(page3.HierarchyFromTop()->text(),
              QStringLiteral("Hierarchy starts from Top of the personal folder in Outlook"));
    EXPECT_EQ(page3.Help2()->text(),
              QStringLiteral("Select this option to enlist the selected folders from Top of Personal Folder in hierarchy"));
    // The destination cannot be typed; the tests fill it through Browse or setText.
    EXPECT_TRUE(page3.DestinationBox()->isReadOnly());
    // Three Backs lead from page 3 to page 0 through pages 2 and 1.
    Press(QWizard::BackButton);
    Press(QWizard::BackButton);
    Press(QWizard::BackButton);

    const std::pair<SaveOutput, QStringList> destinations[] = {
        {SaveOutput::Pst,
         {QStringLiteral("Select the desired location to save PST file"),
          QStringLiteral("Click Browse and select a location to save PST file")}},
        {SaveOutput::Msg,
         {QStringLiteral("Select the desired location to save MSG file(s)"),
          QStringLiteral("Click Browse and select a location to save MSG file(s)")}},
        {SaveOutput::OeStore,
         {QStringLiteral("Select the Outlook Express folder to save items"),
          QStringLiteral("Click Browse and select Outlook Express folder to save items")}},
        {SaveOutput::Eml,
         {QStringLiteral("Select the desired location to save EML file(s)"),
          QStringLiteral("Click Browse and select a location to save EML file(s)")}},
    };
    // Page 2 is passed when it appears, and each round goes back to page 0 so the next output
    // starts clean.
    for (const auto& [output, texts] : destinations) {
        ChooseOutput(output);
        if (sheet->currentId() == 2)
            Press(QWizard::NextButton);
        ASSERT_EQ(sheet->currentId(), 3);
        EXPECT_EQ((QStringList{page3.Heading()->text(), page3.Help1()->text()}), texts) << int(output);
        while (sheet->currentId() != 0)
            Press(QWizard::BackButton);
    }
}

// Page 2 is shown for PST output only, in both directions; the buttons follow the page.
TEST_F(SaveWizard, PageOrderForEachOutput)
{
    // On the first page Back is disabled and Finish hidden.
    EXPECT_FALSE(sheet->button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(ButtonShown(QWizard::NextButton));
    EXPECT_FALSE(sheet->button(QWizard::FinishButton)->isVisible());
    EXPECT_TRUE(ButtonShown(QWizard::CancelButton));

    // Ids seen going forward from page 0 and then back to page 1: PST goes 0, 1, 2, 3 and back 2,
    // 1; the others go 0, 1, 3 and back to 1.
    const std::pair<SaveOutput, QList<int>> flows[] = {
        {SaveOutput::Pst, {0, 1, 2, 3, 2, 1}},
        {SaveOutput::Msg, {0, 1, 3, 1}},
        {SaveOutput::OeStore, {0, 1, 3, 1}},
        {SaveOutput::Eml, {0, 1, 3, 1}},
    };
    for (const auto& [output, expected] : flows) {
        const bool outlook = output == SaveOutput::Pst || output == SaveOutput::Msg;
        const bool store = output == SaveOutput::Pst || output == SaveOutput::OeStore;
        QList<int> visited = {sheet->currentId()};
        Pick(outlook ? page0.Option1() : page0.Option2());
        Press(QWizard::NextButton);
        visited << sheet->currentId();
        EXPECT_TRUE(ButtonShown(QWizard::BackButton) && ButtonShown(QWizard::NextButton));
        Pick(store ? page1.Option1() : page1.Option2());
        Press(QWizard::NextButton);
        visited << sheet->currentId();
        if (sheet->currentId() == 2) {
            EXPECT_TRUE(ButtonShown(QWizard::BackButton) && ButtonShown(QWizard::NextButton));
            Press(QWizard::NextButton);
            visited << sheet->currentId();
        }
        EXPECT_TRUE(ButtonShown(QWizard::BackButton));
        EXPECT_TRUE(ButtonShown(QWizard::FinishButton));
        EXPECT_FALSE(sheet->button(QWizard::NextButton)->isVisible());
        // Each Back is recorded, so the list also shows page 2 on the way back.
        while (sheet->currentId() != 1) {
            Press(QWizard::BackButton);
            visited << sheet->currentId();
        }
        EXPECT_EQ(visited, expected) << int(output);
        // Outlook gives family 1 and a store output gives store 1, and the sheet copies both into
        // the shared choices.
        EXPECT_EQ(sheet->m_outputFamily, outlook ? 1 : 0);
        EXPECT_EQ(sheet->m_store, store ? 1 : 0);
        EXPECT_EQ(choices.outputFamily, sheet->m_outputFamily);
        EXPECT_EQ(choices.store, sheet->m_store);
        // The last Back reaches page 0 for the next output.
        Press(QWizard::BackButton);
    }
}

TEST_F(SaveWizard, PrefixChecksInTheirOrder)
{
    struct Case {
        bool attach;
        QString typed;
        QString refusal; // empty: accepted
        QString prefix;
    };
    // The refusal for forbidden characters lists the nine characters after a CR LF.
    const QString characters = QStringLiteral("Prefix can't contain any of the following characters:\r\n\\/:*?\"<>|");
    // The order of the checks shows in the fifth case: 18 characters is over the limit of 10, yet
    // the character refusal is the one given, so characters are checked before length. An empty
    // box is refused first, a lone space is kept as typed, and exactly 10 characters pass.
    const Case cases[] = {
        {true, QString(), QStringLiteral("Please provide prefix"), QString()},
        {true, QStringLiteral(" "), QString(), QStringLiteral(" ")},
        {true, QStringLiteral("0123456789"), QString(), QStringLiteral("0123456789")},
        {true, QStringLiteral("0123456789A"), QStringLiteral("Prefix cannot be greater then 10 characters"), QString()},
        {true, QStringLiteral("a very long:prefix"), characters, QString()},
        {true, QStringLiteral("a|b"), characters, QString()},
        {false, QStringLiteral("ignored"), QString(), QString()},
    };
    ChooseOutput(SaveOutput::Pst);
    ASSERT_EQ(sheet->currentId(), 2);
    // Split index 4 must survive every round and show in m_splitOption.
    page2.SplitList()->setCurrentIndex(4);
    bool byKey = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Enter and Next alternate: cases 1, 3 and 5 use Enter, and the unchecked last case uses
        // Next although it falls on Enter's turn, since its box is disabled.
        byKey = !byKey; // Enter in the box and the Next button, in turn
        if (page2.AttachPrefix()->isChecked() != c.attach)
            QTest::mouseClick(page2.AttachPrefix(), Qt::LeftButton, {}, QPoint(6, page2.AttachPrefix()->height() / 2));
        EXPECT_EQ(page2.PrefixBox()->isEnabled(), c.attach);
        // The box is enabled for typing in every case, to show that its text is not read when the
        // option is off.
        page2.PrefixBox()->setEnabled(true); // typed even when closed, to show it is not read then
        page2.PrefixBox()->clear();
        QTest::keyClicks(page2.PrefixBox(), c.typed);
        page2.PrefixBox()->setEnabled(c.attach);
        // Reset so each case checks for exactly one box or none.
        boxes.count = 0;
        if (byKey && c.attach)
            QTest::keyClick(page2.PrefixBox(), Qt::Key_Return);
        else
            Press(QWizard::NextButton);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(boxes.count, 0);
            EXPECT_EQ(sheet->currentId(), 3);
            EXPECT_EQ(page2.m_prefix, c.prefix);
            EXPECT_EQ(page2.m_splitOption, 4);
            EXPECT_EQ(sheet->Options().storeNamePrefix, c.prefix);
            // Back to page 2 for the next case.
            Press(QWizard::BackButton);
        } else {
            EXPECT_EQ(boxes.count, 1);
            EXPECT_EQ(boxes.lastText, c.refusal);
            // A refusal keeps the wizard on page 2.
            EXPECT_EQ(sheet->currentId(), 2);
        }
    }
}

TEST_F(SaveWizard, DestinationCheckBrowseAndFinish)
{
    ChooseOutput(SaveOutput::Eml);
    ASSERT_EQ(sheet->currentId(), 3);

    // Finish with an empty box is refused, and the hierarchy option is read all the same.
    QTest::mouseClick(page3.HierarchyFromTop(), Qt::LeftButton, {}, QPoint(6, page3.HierarchyFromTop()->height() / 2));
    Press(QWizard::FinishButton);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please provide destination folder path"));
    // The checkbox value is stored even though Finish was refused.
    EXPECT_EQ(page3.m_hierarchyFromTop, 1);
    EXPECT_TRUE(sheet->isVisible());

    // Browse opens the folder chooser; a cancelled chooser leaves the box as it was.
    QTemporaryDir out;
    QString chooserTitle;
    ModalScript script;
    // The first chooser is cancelled and reports its title; the second returns the temporary
    // directory.
    script.Then(testsupport::ChooseFolder(QString(), &chooserTitle)).Then(testsupport::ChooseFolder(out.path()));
    QTest::mouseClick(page3.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(chooserTitle, QStringLiteral("Select the Saving Location"));
    EXPECT_TRUE(page3.DestinationBox()->text().isEmpty());
    QTest::mouseClick(page3.BrowseButton(), Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    // The box and the choices hold the path in native separators.
    EXPECT_EQ(page3.DestinationBox()->text(), QDir::toNativeSeparators(out.path()));
    EXPECT_EQ(choices.lastBrowsedFolder, QDir::toNativeSeparators(out.path()));

    // The box keeps its text when the page comes back for another output.
    Press(QWizard::BackButton);
    Pick(page1.Option1());
    Press(QWizard::NextButton);
    // Back, pick OE store and Next: page 3 returns with the EML path still in the box.
    EXPECT_EQ(page3.DestinationBox()->text(), QDir::toNativeSeparators(out.path()));
    // A second click unchecks the option, so hierarchyFromTop ends at 0.
    QTest::mouseClick(page3.HierarchyFromTop(), Qt::LeftButton, {}, QPoint(6, page3.HierarchyFromTop()->height() / 2));
    Press(QWizard::FinishButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), int(QDialog::Accepted));
    const ExportOptions options = sheet->Options();
    // The Outlook Express family with store output, and no OE folder was picked, so its id is 0.
    EXPECT_EQ(options.outputFamily, 0);
    EXPECT_EQ(options.store, 1);
    EXPECT_EQ(options.hierarchyFromTop, 0);
    EXPECT_EQ(options.destination, QDir::toNativeSeparators(out.path()));
    EXPECT_EQ(options.oeParentFolderId, 0u);
}

// The Outlook Express store is chosen in its own folder picker: OK gives its folder, Cancel empties
// the box so that Finish is refused. A mail folder's name is no place for files.
TEST_F(SaveWizard, OutlookExpressFolderPicker)
{
    testsupport::ScopedMaildir maildir;
    std::unique_ptr<IStoreNamespace> store;
    ASSERT_EQ(CreateStoreNamespace(maildir.Root(), store), S_OK);
    ASSERT_EQ(store->Initialize(), S_OK);
    STOREFOLDERID inbox = 0, nested = 0;
    ASSERT_EQ(store->CreateFolder(FOLDERID_ROOT, "Inbox", inbox), S_OK);
    ASSERT_EQ(store->CreateFolder(inbox, "Recovered", nested), S_OK);
    // The store is destroyed before the wizard's picker opens the Maildir.
    store.reset();

    ModalScript script;
    // The scripted picker selects the folder named Recovered.
    script.Then(testsupport::PickMailFolder(QStringLiteral("Recovered")));
    ChooseOutput(SaveOutput::OeStore);
    QTest::mouseClick(page3.BrowseButton(), Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(page3.DestinationBox()->text(), QStringLiteral("Recovered"));
    // The box shows the folder's name while its id is kept apart, in the page and in the choices.
    EXPECT_EQ(page3.m_oeParentFolderId, nested);
    EXPECT_EQ(choices.oeParentFolderId, nested);

    // Switched to EML files, the folder name is refused as a destination.
    Press(QWizard::BackButton);
    Pick(page1.Option2());
    Press(QWizard::NextButton);
    Press(QWizard::FinishButton);
    // The box still shows "Recovered", yet EML output refuses it like an empty box.
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please provide destination folder path"));
    Press(QWizard::BackButton);
    Pick(page1.Option1());
    Press(QWizard::NextButton);

    boxes.count = 0;
    // An empty name stands for cancelling the picker.
    script.Then(testsupport::PickMailFolder(QString()));
    QTest::mouseClick(page3.BrowseButton(), Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(page3.DestinationBox()->text().isEmpty());
    // The box is emptied but the folder id picked before is kept.
    EXPECT_EQ(page3.m_oeParentFolderId, nested);
    // Finish is then refused once and the sheet stays open.
    Press(QWizard::FinishButton);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(SaveWizard, HelpLinksTellTheMainWindow)
{
    // At its size hint the link sits at a known place.
    sheet->resize(sheet->sizeHint());
    QApplication::processEvents();
    const QRect link = sheet->HelpLink()->geometry();
    // The link lies 20 pixels from the left along the bottom 30 pixels, 280 wide.
    EXPECT_EQ(link, QRect(20, sheet->height() - 30, 280, 30));
    EXPECT_EQ(sheet->HelpLink()->text(), QStringLiteral("To know more about this step, please click here."));
    EXPECT_TRUE(sheet->HelpLink()->isVisible());
    QTest::mouseClick(sheet->HelpLink(), Qt::LeftButton, {}, QPoint(10, 15));
    page0.OnHelpLink();
    // The click on the sheet's link sends 563, then page 0's own handler sends 560; both are
    // recorded in call order with no event loop run between.
    EXPECT_EQ(mainWindow.links, (QList<int>{563, 560}));
}

TEST_F(SaveWizard, CancelAndEscapeEndTheWizardWithoutFinish)
{
    ChooseOutput(SaveOutput::Msg);
    // Escape on the sheet ends it like Cancel, with a rejected result.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), int(QDialog::Rejected));
}
