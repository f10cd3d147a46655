// The Outlook Express folder picker over the user's Maildir: the tree in store order, OK and Cancel,
// the texts of a store that cannot be opened, and the dialog's size and look.
#include "frame/DialogUnits.h"
#include "platform/MaildirStore.h"
#include "platform/MessageBox.h"
#include "support/ScopedMaildir.h"
#include "wizard/DlgSelectOEFolder.h"
#include "wizard/OeStoreBrowser.h"

#include <QDir>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <QFile>

#include <pwd.h>
#include <unistd.h>

using testsupport::ScopedMaildir;

namespace {

// EXPECT rather than ASSERT, since ASSERT cannot return from a function with a value; on failure
// the name is reported and 0 is returned.
STOREFOLDERID Make(IStoreNamespace& store, STOREFOLDERID parent, const char* name)
{
    STOREFOLDERID id = 0;
    EXPECT_EQ(store.CreateFolder(parent, name, id), S_OK) << name;
    return id;
}

// A null parent reads the top-level items, otherwise the parent's children; column 0 texts come in
// tree order.
QStringList Texts(const QTreeWidgetItem* parent, const QTreeWidget& tree)
{
    QStringList texts;
    const int count = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < count; ++i)
        texts << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
    return texts;
}

// Each test gets its own Maildir and a scripted message box sink, installed in SetUp and replaced
// by the previous one in TearDown.
class PickerTest : public ::testing::Test
{
protected:
    void SetUp() override { previous = SetMessageBoxes(&boxes); }
    void TearDown() override { SetMessageBoxes(previous); }

    ScopedMaildir maildir;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previous = nullptr;
};

} // namespace

TEST_F(PickerTest, ListsTheStoreDepthFirstAndGivesThePickedFolder)
{
    std::unique_ptr<IStoreNamespace> store;
    ASSERT_EQ(CreateStoreNamespace(maildir.Root(), store), S_OK);
    ASSERT_EQ(store->Initialize(), S_OK);
    const STOREFOLDERID work = Make(*store, FOLDERID_ROOT, "Work");
    Make(*store, FOLDERID_ROOT, "Archive");
    const STOREFOLDERID projects = Make(*store, work, "Projects v2.1");
    const STOREFOLDERID japanese = Make(*store, projects, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    // The store is destroyed before the dialog opens the same Maildir.
    store.reset();
    // A folder that another mail program made after ours.
    ASSERT_TRUE(QDir().mkpath(maildir.Root() + QStringLiteral("/.Lists/cur")));

    CDlgSelectOEFolder dialog;
    const QTreeWidget& tree = *dialog.Tree();
    // Created folders come in creation order, not by name, since "Archive" would sort first; the
    // folder made on disk comes last.
    EXPECT_EQ(Texts(nullptr, tree), (QStringList{QStringLiteral("Work"), QStringLiteral("Archive"), QStringLiteral("Lists")}));
    QTreeWidgetItem* workItem = tree.topLevelItem(0);
    // Each item keeps its folder id in column 0 under Qt::UserRole.
    EXPECT_EQ(workItem->data(0, Qt::UserRole).toUInt(), work);
    ASSERT_EQ(workItem->childCount(), 1);
    QTreeWidgetItem* projectsItem = workItem->child(0);
    EXPECT_EQ(projectsItem->text(0), QStringLiteral("Projects v2.1"));
    EXPECT_EQ(projectsItem->data(0, Qt::UserRole).toUInt(), projects);
    ASSERT_EQ(projectsItem->childCount(), 1);
    EXPECT_EQ(projectsItem->child(0)->text(0), QStringLiteral("\u65e5\u672c\u8a9e"));
    EXPECT_EQ(projectsItem->child(0)->data(0, Qt::UserRole).toUInt(), japanese);
    // Even the folder made on disk has a non-zero id.
    EXPECT_NE(tree.topLevelItem(2)->data(0, Qt::UserRole).toUInt(), 0u);

    // OK with nothing selected asks for a folder and stays open.
    dialog.show();
    // Called directly with no selection: one message box, and the dialog stays open with no picked
    // name.
    dialog.OnOK();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Please Select Folder"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.PickedFolderName(), QString());

    dialog.Tree()->setCurrentItem(projectsItem->child(0));
    // With a selection, the real OK button accepts and gives both the id and the name.
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.PickedFolderId(), japanese);
    EXPECT_EQ(dialog.PickedFolderName(), QStringLiteral("\u65e5\u672c\u8a9e"));
}

TEST_F(PickerTest, CancelGivesAnEmptyName)
{
    std::unique_ptr<IStoreNamespace> store;
    ASSERT_EQ(CreateStoreNamespace(maildir.Root(), store), S_OK);
    ASSERT_EQ(store->Initialize(), S_OK);
    Make(*store, FOLDERID_ROOT, "Work");
    CDlgSelectOEFolder dialog;
    dialog.show();
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
    // Cancel is found by its text, since only the OK button is exposed.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Cancel"))
            b->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_EQ(dialog.PickedFolderName(), QString());
    // Cancel raises no message box even with a selection.
    EXPECT_EQ(boxes.count, 0);
}

TEST_F(PickerTest, AStoreThatCannotBeOpenedGivesAnEmptyTree)
{
    // Kept so HOME can be put back after it is emptied.
    const QByteArray home = qgetenv("HOME");
    // Each failure gives an empty tree to both the browser and the dialog, and OK then still asks
    // for a folder.
    const auto check = [&](const QString& expected) {
        COeStoreBrowser browser;
        QTreeWidget tree;
        EXPECT_FALSE(browser.Initialize(&tree));
        EXPECT_EQ(browser.LastError(), expected);
        CDlgSelectOEFolder dialog;
        EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0);
        dialog.OnOK();
        EXPECT_EQ(boxes.lastText, QStringLiteral("Please Select Folder"));
    };
    // A relative MAILDIR gives the first error text.
    qputenv("MAILDIR", "relative/Maildir");
    check(QStringLiteral("Unable to create oe instance"));
    qunsetenv("MAILDIR");
    qputenv("HOME", "");
    // This case is checked only when the user has no passwd entry; otherwise it is skipped.
    if (::getpwuid(::geteuid()) == nullptr)
        check(QStringLiteral("Unable to initialize oe instance"));
    qputenv("HOME", home);
    qputenv("MAILDIR", maildir.Root().toUtf8());
    // Only root can hand the Maildir to another owner, so this case runs only as root.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(maildir.Root()));
        ASSERT_EQ(::chown(QFile::encodeName(maildir.Root()).constData(), 65534, 65534), 0);
        check(QStringLiteral("Fail to create oe instance"));
    }
}

TEST_F(PickerTest, TemplateSizesAndTexts)
{
    CDlgSelectOEFolder dialog;
    // Sizes are compared in dialog units converted through the dialog's own font.
    const CDialogUnits du(dialog.font());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Outlook Express Folder"));
    EXPECT_EQ(dialog.size(), du.Size(208, 202));
    EXPECT_EQ(dialog.Tree()->geometry(), du.Rect(7, 7, 194, 164));
    EXPECT_EQ(dialog.OkButton()->geometry(), du.Rect(51, 181, 50, 14));
    QStringList buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        buttons << b->text();
    // Exactly two push buttons, found in child order.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    // An optional picture of the dialog, for looking at it by eye.
    const QByteArray shot = qgetenv("TABRIX_PICKER_SHOT");
    // Only when TABRIX_PICKER_SHOT is set is a filled dialog saved as a picture to that path.
    if (!shot.isEmpty()) {
        std::unique_ptr<IStoreNamespace> store;
        ASSERT_EQ(CreateStoreNamespace(maildir.Root(), store), S_OK);
        ASSERT_EQ(store->Initialize(), S_OK);
        const STOREFOLDERID recovered = Make(*store, FOLDERID_ROOT, "Recovered");
        // Nesting Recovered, then Top of Personal Folders, then Inbox gives the tree three levels.
        Make(*store, Make(*store, recovered, "Top of Personal Folders"), "Inbox");
        Make(*store, FOLDERID_ROOT, "Archive 2021");
        Make(*store, FOLDERID_ROOT, "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2");
        CDlgSelectOEFolder filled;
        filled.Tree()->expandAll();
        // The first child of the first top-level item is "Top of Personal Folders", since
        // "Recovered" was created first.
        filled.Tree()->setCurrentItem(filled.Tree()->topLevelItem(0)->child(0));
        filled.show();
        filled.grab().save(QString::fromLocal8Bit(shot));
    }
}
