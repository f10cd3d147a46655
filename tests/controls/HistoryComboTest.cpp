/*
 * Tests the CHistoryCombo history control: adding entries, writing and reading its archive form
 * byte for byte, saving the list to the profile, and completing typed text from the list. The
 * helpers wrap an in-memory QBuffer in a CArchive so that WriteHistory and ReadHistory work on
 * plain byte arrays. Expected archives are built from a two-byte item count, the encoded items and
 * the encoded current text. Typing goes through real key press and release events sent to the
 * combo's line edit. Each test builds its own combos, so no state carries from one test to the
 * next.
 */
#include "controls/HistoryCombo.h"
#include "platform/Archive.h"
#include "platform/Profile.h"
#include "support/ScopedConfigHome.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

using testsupport::ScopedConfigHome;

namespace {

// Collects every item text in index order, so that a whole list can be compared with one
// expectation.
QStringList Items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

// Stores the combo through a store-mode CArchive into a memory buffer and returns what was
// written. addCurrentFirst is passed straight through to WriteHistory.
QByteArray Written(CHistoryCombo& combo, bool addCurrentFirst)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CArchive archive(&buffer, CArchive::store);
    combo.WriteHistory(archive, addCurrentFirst);
    return buffer.data();
}

// Loads the bytes through a read-only buffer and a load-mode CArchive. Any exception from
// ReadHistory reaches the caller, which the damaged-archive check relies on.
void Read(CHistoryCombo& combo, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CArchive archive(&buffer, CArchive::load);
    combo.ReadHistory(archive);
}

// Builds the stored form of one string: the three prefix bytes, one length byte counting UTF-16
// units, then each unit low byte first. For example, "b" gives ff fe ff 01 62 00. The single
// length byte holds only lengths below 256, and every string in these tests is shorter than that.
QByteArray Text(const QString& text)
{
    QByteArray bytes = QByteArray::fromHex("fffeff");
    bytes += char(text.size());
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Sends a press and then a release of one key, synchronously. text is the character the key
// produces, and it is empty for keys such as Backspace.
void Type(QLineEdit* edit, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

void TypeText(QLineEdit* edit, const QString& text)
{
    // The key code is taken from the upper-case character, which matches Qt's key codes for
    // letters, while the event text keeps the case as typed. Characters such as ':' and '\\' pass
    // through toUpper unchanged.
    for (QChar c : text)
        Type(edit, c.toUpper().unicode(), QString(c));
}

// One table row: the value passed to SetMaxHistoryItems, the texts added in order, and the
// expected list afterwards, newest first.
struct AddCase {
    const char* label;
    int maximum;
    QStringList adds;
    QStringList expected;
};

} // namespace

TEST(HistoryCombo, AddingFollowsTheHistoryRules)
{
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("t%1").arg(i);
    // Traces of two cases. "abc", "x", "ABC" ends as ABC, x, because the older entry that matches
    // ignoring case is dropped. With maximum 2 the list goes a; then b a; then a b, since the old
    // "a" goes; then c a b, which is cut to c a.
    const QList<AddCase> cases = {
        {"blanks trimmed, tabs kept", 10, {"  a b  ", "\ta\t"}, {"\ta\t", "a b"}},
        {"an older copy in another case goes", 10, {"abc", "x", "ABC"}, {"ABC", "x"}},
        {"the oldest goes beyond the maximum", 10, eleven,
         {"t11", "t10", "t9", "t8", "t7", "t6", "t5", "t4", "t3", "t2"}},
        {"maximum 0 keeps nothing", 0, {"a", "b"}, {}},
        {"maximum 2", 2, {"a", "b", "a", "c"}, {"c", "a"}},
    };
    for (const AddCase& c : cases) {
        CHistoryCombo combo;
        combo.SetMaxHistoryItems(c.maximum);
        for (const QString& text : c.adds)
            EXPECT_EQ(combo.AddToHistory(text), 0) << c.label;
        EXPECT_EQ(Items(combo), c.expected) << c.label;
        // An empty list leaves no current item (-1). Otherwise the newest entry is current and
        // shows in the edit. value(0) gives an empty string for an empty expectation.
        EXPECT_EQ(combo.currentIndex(), c.expected.isEmpty() ? -1 : 0) << c.label;
        EXPECT_EQ(combo.currentText(), c.expected.value(0)) << c.label;
    }
}

TEST(HistoryCombo, TheArchiveFormIsWrittenByteForByteAndReadBack)
{
    CHistoryCombo combo;
    combo.AddToHistory(QStringLiteral("b"));
    combo.AddToHistory(QStringLiteral("a\u00e9"));
    combo.setEditText(QStringLiteral("new"));
    // Count 0x0003 little-endian, then the items newest first, then the current text. With
    // addCurrentFirst the edit text "new" is added before writing, so it both leads the list and
    // ends the archive.
    const QByteArray expected = QByteArray::fromHex("0300") + Text("new") + Text(QStringLiteral("a\u00e9")) + Text("b") + Text("new");
    EXPECT_EQ(Written(combo, true), expected);
    // Without adding first the edit text is only the current text.
    combo.setEditText(QStringLiteral("zz"));
    // "new" stays in the list from the first write. Only the trailing current text follows the
    // edit.
    EXPECT_EQ(Written(combo, false), QByteArray::fromHex("0300") + Text("new") + Text(QStringLiteral("a\u00e9")) + Text("b") + Text("zz"));

    CHistoryCombo other;
    Read(other, expected);
    EXPECT_EQ(Items(other), (QStringList{"new", QStringLiteral("a\u00e9"), "b"}));
    EXPECT_EQ(other.currentIndex(), 0); // the current text matches an item
    // Reading and then writing without adding reproduces the same bytes.
    EXPECT_EQ(Written(other, false), expected);
}

TEST(HistoryCombo, ReadingMatchesTheCurrentTextOrPutsItIntoTheEdit)
{
    CHistoryCombo combo;
    // The count is 2, so "d:\\Y" is the current text. It matches "D:\\y" ignoring case, so item 1
    // becomes current and the edit shows the item's own spelling.
    Read(combo, QByteArray::fromHex("0200") + Text("C:\\x") + Text("D:\\y") + Text("d:\\Y"));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("D:\\y"));
    // The new read replaces the earlier list. A current text that matches no item leaves the index
    // at -1 and puts the text into the edit.
    Read(combo, QByteArray::fromHex("0100") + Text("C:\\x") + Text("typed"));
    EXPECT_EQ(Items(combo), QStringList{"C:\\x"});
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("typed"));

    // A sorted list sorts what it reads.
    CHistoryCombo sorted(true);
    unsigned style = CHistoryCombo::CBS_DROPDOWN | CHistoryCombo::CBS_SORT;
    // PreCreateWindow takes the style by reference. A combo built with true keeps CBS_SORT, and
    // one built with false clears it. The order a, b, C shows that sorting ignores case.
    ASSERT_TRUE(sorted.PreCreateWindow(style));
    EXPECT_EQ(style & CHistoryCombo::CBS_SORT, CHistoryCombo::CBS_SORT);
    Read(sorted, QByteArray::fromHex("0300") + Text("b") + Text("C") + Text("a") + Text(""));
    EXPECT_EQ(Items(sorted), (QStringList{"a", "b", "C"}));
    CHistoryCombo unsorted(false);
    style = CHistoryCombo::CBS_DROPDOWN | CHistoryCombo::CBS_SORT;
    unsorted.PreCreateWindow(style);
    EXPECT_EQ(style & CHistoryCombo::CBS_SORT, 0u);

    // A list longer than the maximum is read and written whole.
    QByteArray twelve = QByteArray::fromHex("0c00");
    for (int i = 0; i < 12; ++i)
        twelve += Text(QStringLiteral("item%1").arg(i));
    twelve += Text("item0");
    Read(combo, twelve);
    EXPECT_EQ(combo.count(), 12);
    EXPECT_EQ(Written(combo, false), twelve);

    // A damaged archive raises; what came before the damage stays.
    EXPECT_THROW(Read(combo, QByteArray::fromHex("0300") + Text("one") + QByteArray::fromHex("fffeff09")), CArchiveException);
    EXPECT_EQ(Items(combo), QStringList{"one"});
}

TEST(HistoryCombo, OneOlderCopyGoesPerAdd)
{
    CHistoryCombo combo;
    // After the read the list holds "a", "A", "a" and the current text is empty.
    Read(combo, QByteArray::fromHex("0300") + Text("a") + Text("A") + Text("a") + Text(""));
    combo.AddToHistory(QStringLiteral("a"));
    // Only one older copy is removed before the new "a" goes on top, so the list still has three
    // entries.
    EXPECT_EQ(Items(combo), (QStringList{"a", "A", "a"}));
}

TEST(HistoryCombo, SavingWritesTheItemsTheCurrentTextAndCleansUp)
{
    ScopedConfigHome home;
    const QString section = QStringLiteral("Paths");
    // An earlier, longer history of this prefix, with a gap after P14.
    for (int i = 0; i < 15; ++i)
        Profile::WriteProfileString(section, QStringLiteral("P%1").arg(i), QStringLiteral("old%1").arg(i));
    // P15 is missing, so P16 sits past a gap in the numbering.
    Profile::WriteProfileString(section, QStringLiteral("P16"), QStringLiteral("beyond the gap"));

    CHistoryCombo combo;
    combo.SetMaxHistoryItems(2);
    Read(combo, QByteArray::fromHex("0400") + Text("w") + Text("x") + Text("y") + Text("z") + Text(""));
    // The key holds the section, the value-name prefix and the name for the current text. From the
    // checks below, an empty third part stores the current text under the prefix itself ("P"), or
    // under "Last" when the prefix is empty too.
    combo.SetHistoryKey({section, QStringLiteral("P"), QString()});
    combo.setEditText(QStringLiteral("typed"));
    combo.SaveHistory(true);
    // "typed" was added first and the list cut to the maximum; at most maximum + 1 values are written.
    QSettings ini(Profile::FilePath(), QSettings::IniFormat);
    ini.beginGroup(section);
    // Of the earlier P0 to P14, only P0 and P1 remain, so the old values past the new list were
    // removed. P16, beyond the gap, survives, so the removal stops at the first missing number.
    EXPECT_EQ(ini.childKeys(), (QStringList{"P", "P0", "P1", "P16"}));
    EXPECT_EQ(ini.value("P0").toString(), QStringLiteral("typed"));
    EXPECT_EQ(ini.value("P1").toString(), QStringLiteral("w"));
    EXPECT_EQ(ini.value("P").toString(), QStringLiteral("typed"));
    ini.endGroup();

    // A list read beyond the maximum writes maximum + 1 values; the current text's name falls back to "Last".
    Read(combo, QByteArray::fromHex("0400") + Text("a") + Text("b") + Text("c") + Text("d") + Text("cur"));
    combo.SetHistoryKey({QStringLiteral("Other"), QString(), QString()});
    combo.SaveHistory(false);
    ini.sync();
    ini.beginGroup(QStringLiteral("Other"));
    // Without a prefix, the values are named by their bare index.
    EXPECT_EQ(ini.childKeys(), (QStringList{"0", "1", "2", "Last"}));
    EXPECT_EQ(ini.value("2").toString(), QStringLiteral("c"));
    EXPECT_EQ(ini.value("Last").toString(), QStringLiteral("cur"));
    ini.endGroup();

    combo.SetHistoryKey({QStringLiteral("Third"), QStringLiteral("K"), QStringLiteral("Current")});
    // The items are still written as K0 and onwards, but the current text gets no value.
    combo.SetSaveCurrentText(false);
    combo.SaveHistory(false);
    ini.sync();
    EXPECT_FALSE(ini.contains(QStringLiteral("Third/Current")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Third/K0")));

    // Without a section nothing is written, not even the current text added.
    const QStringList before = ini.allKeys();
    combo.setEditText(QStringLiteral("never added"));
    combo.SetHistoryKey({});
    combo.SaveHistory(true);
    ini.sync();
    EXPECT_EQ(ini.allKeys(), before);
    // SaveHistory returned before adding the edit text to the list.
    EXPECT_EQ(combo.findText(QStringLiteral("never added")), -1);
}

TEST(HistoryCombo, TypingCompletesFromTheListAndSelectsTheTail)
{
    CHistoryCombo combo;
    combo.AddToHistory(QStringLiteral("D:\\Data"));
    combo.AddToHistory(QStringLiteral("C:\\Program Files"));
    combo.setEditText(QString());
    combo.show();
    QLineEdit* edit = combo.lineEdit();
    // Typing needs the line edit of an editable combo, so the test stops here if there is none.
    ASSERT_NE(edit, nullptr);

    // The lower-case "c:\\pr" matches "C:\\Program Files" ignoring case. The edit takes the item's
    // spelling, the selection starts after the five typed characters, and the newest item, index
    // 0, becomes current.
    TypeText(edit, QStringLiteral("c:\\pr"));
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\Program Files"));
    EXPECT_EQ(edit->selectionStart(), 5);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("ogram Files"));
    EXPECT_EQ(combo.currentIndex(), 0);

    // Backspace takes the selected tail away without completing again.
    Type(edit, Qt::Key_Backspace);
    // The backspace removed the selected tail, and no completion is pending afterwards.
    EXPECT_FALSE(combo.CompleteNow());
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\Pr"));
    EXPECT_FALSE(edit->hasSelectedText());

    // A text that no item begins with stays as typed, the caret at its end.
    TypeText(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\Prx"));
    // The caret is at 6, the end of "C:\\Prx".
    EXPECT_EQ(edit->cursorPosition(), 6);

    // Typing inside the text keeps the caret there instead of selecting a tail.
    edit->setText(QStringLiteral("D:\\ata"));
    edit->setCursorPosition(3);
    // Inserting 'd' at position 3 makes "D:\\Data", which equals an item. The caret moves to 4,
    // just after the inserted character, and nothing is selected.
    TypeText(edit, QStringLiteral("d"));
    EXPECT_EQ(edit->text(), QStringLiteral("D:\\Data"));
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->cursorPosition(), 4);

    // Without auto-complete nothing is completed.
    combo.SetAutoComplete(false);
    edit->clear();
    // With auto-complete on, "d" would complete to "D:\\Data".
    TypeText(edit, QStringLiteral("d"));
    EXPECT_EQ(edit->text(), QStringLiteral("d"));
}
