// The contact field record: all its rows in order, in both modes.
#include "ItemRecordsTestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace itemtest;

namespace {

// One row of the contact record: its 1-based place in the table, the label printed before the
// value, the property id it reads, and a second id read only when the first is missing or empty (0
// means the row has none).
struct Row {
    int number;
    const char* label;
    quint16 id;
    quint16 fallbackId;
};

// The contact record's rows as the item text must carry them, labels spelt exactly so.
const Row kRows[] = {
    {1, "YOMI COMPANY NAME", 0x8002, 0},
    {2, "FILE UNDER", 0x8005, 0},
    {3, "DEPARTMENT", 0x8010, 0},
    {4, "HOME ADDRESS", 0x801A, 0},
    {5, "WORK ADDRESS", 0x801B, 0},
    {6, "OTHER ADDRESS", 0x801C, 0},
    {7, "POSTAL ADDRESS ID", 0x8022, 0},
    {8, "HTML WEBPAGE", 0x802B, 0},
    {9, "YOMI FIRST NAME", 0x802C, 0},
    {10, "YOMI LAST NAME", 0x802D, 0},
    {11, "WORK ADDRESS STREET", 0x8045, 0},
    {12, "WORK ADDRESS CITY", 0x8046, 0},
    {13, "WORK ADDRESS STATE", 0x8047, 0},
    {14, "WORK ADDRESS POSTAL CODE", 0x8048, 0},
    {15, "WORK ADDRESS COUNTRY", 0x8049, 0},
    {16, "WORK ADDRESS POST OFFICE BOX", 0x804A, 0},
    {17, "CONTACT USER FIELD1", 0x804F, 0},
    {18, "CONTACT USER FIELD2", 0x8050, 0},
    {19, "CONTACT USER FIELD3", 0x8051, 0},
    {20, "CONTACT USER FIELD4", 0x8052, 0},
    {21, "DISTRIBUTION LIST", 0x8053, 0},
    {22, "INSTANT MESSAGING ADDRESS", 0x8062, 0},
    {23, "EMAIL1 DISPLAY NAME", 0x80A9, 0x8080},
    {24, "EMAIL1 ADDRESS TYPE", 0x8082, 0},
    {25, "EMAIL1 EMAIL ADDRESS", 0x8083, 0},
    {26, "EMAIL1 ORIGINAL DISPLAY NAME", 0x8084, 0},
    {27, "EMAIL1 EMAIL TYPE", 0x8087, 0},
    {28, "EMAIL2 DISPLAY NAME", 0x80AA, 0x8090},
    {29, "EMAIL2 ADDRESS TYPE", 0x8092, 0},
    {30, "EMAIL2 EMAIL ADDRESS", 0x8093, 0},
    {31, "EMAIL2 ORIGINAL DISPLAY NAME", 0x8094, 0},
    {32, "EMAIL3 DISPLAY NAME", 0x80AB, 0x80A0},
    {33, "EMAIL3 ADDRESS TYPE", 0x80A2, 0},
    {34, "EMAIL3 EMAIL ADDRESS", 0x80A3, 0},
    {35, "EMAIL3 ORIGINAL DISPLAY NAME", 0x80A4, 0},
    {36, "FAX1 ADDRESS TYPE", 0x80B2, 0},
    {37, "FAX1 EMAIL ADDRESS", 0x80B3, 0},
    {38, "FAX1 ORIGINAL DISPLAY NAME", 0x80B4, 0},
    {39, "FAX2 ADDRESS TYPE FAX2", 0x80C2, 0},
    {40, "FAX2 EMAIL ADDRESS FAX2", 0x80C3, 0},
    {41, "FAX2 ORIGINAL DISPLAY NAME FAX2", 0x80C4, 0},
    {42, "FAX3 ADDRESS TYPE FAX3 ADDRESS", 0x80D2, 0},
    {43, "FAX3 EMAIL ADDRESS FAX3", 0x80D3, 0},
    {44, "FAX3 ORIGINAL DISPLAY NAME", 0x80D4, 0},
    {45, "FREE BUSY LOCATION", 0x80D8, 0},
    {46, "HOME ADDRESS COUNTRY CODE", 0x80DA, 0},
    {47, "WORK ADDRESS COUNTRY CODE", 0x80DB, 0},
    {48, "OTHER ADDRESS COUNTRY CODE", 0x80DC, 0},
    {49, "ADDRESS COUNTRY CODE", 0x80DD, 0},
    {50, "ACCOUNT", 0x3A00, 0},
    {51, "CALLBACK TELEPHONE NUMBER", 0x3A02, 0},
    {52, "GENERATION", 0x3A05, 0},
    {53, "GIVEN NAME", 0x3A06, 0},
    {54, "GOVERNMENT ID NUMBER", 0x3A07, 0},
    {55, "BUSINESS TELEPHONE NUMBER", 0x3A08, 0},
    {56, "OFFICE TELEPHONE NUMBER", 0x3A08, 0},
    {57, "HOME TELEPHONE NUMBER", 0x3A09, 0},
    {58, "INITIALS", 0x3A0A, 0},
    {59, "KEYWORD", 0x3A0B, 0},
    {60, "LANGUAGE", 0x3A0C, 0},
    {61, "LOCATION", 0x3A0D, 0},
    {62, "MHS COMMON NAME", 0x3A0F, 0},
    {63, "ORGANIZATIONAL ID NUMBER", 0x3A10, 0},
    {64, "SURNAME", 0x3A11, 0},
    {65, "ORIGINAL DISPLAY NAME", 0x3A13, 0},
    {66, "POSTAL ADDRESS", 0x3A15, 0},
    {67, "COMPANY NAME", 0x3A16, 0},
    {68, "TITLE", 0x3A17, 0},
    {69, "DEPARTMENT NAME", 0x3A18, 0},
    {70, "OFFICE LOCATION", 0x3A19, 0},
    {71, "PRIMARY TELEPHONE NUMBER", 0x3A1A, 0},
    {72, "BUSINESS2 TELEPHONE NUMBER", 0x3A1B, 0},
    {73, "OFFICE2 TELEPHONE NUMBER", 0x3A1B, 0},
    {74, "MOBILE TELEPHONE NUMBER", 0x3A1C, 0},
    {75, "CELLULAR TELEPHONE NUMBER", 0x3A1C, 0},
    {76, "RADIO TELEPHONE NUMBER", 0x3A1D, 0},
    {77, "CAR TELEPHONE NUMBER", 0x3A1E, 0},
    {78, "OTHER TELEPHONE NUMBER", 0x3A1F, 0},
    {79, "TRANSMITABLE DISPLAY NAME", 0x3A20, 0},
    {80, "PAGER TELEPHONE NUMBER", 0x3A21, 0},
    {81, "BEEPER TELEPHONE NUMBER", 0x3A21, 0},
    {82, "PRIMARY FAX NUMBER", 0x3A23, 0},
    {83, "BUSINESS FAX NUMBER", 0x3A24, 0},
    {84, "HOME FAX NUMBER", 0x3A25, 0},
    {85, "COUNTRY", 0x3A26, 0},
    {86, "BUSINESS ADDRESS COUNTRY", 0x3A26, 0},
    {87, "LOCALITY", 0x3A27, 0},
    {88, "BUSINESS ADDRESS CITY", 0x3A27, 0},
    {89, "STATE OR PROVINCE", 0x3A28, 0},
    {90, "BUSINESS ADDRESS  STATE OR PROVINCE", 0x3A28, 0},
    {91, "STREET ADDRESS", 0x3A29, 0},
    {92, "BUSINESS ADDRESS STREET", 0x3A29, 0},
    {93, "POSTAL CODE", 0x3A2A, 0},
    {94, "BUSINESS ADDRESS POSTAL CODE", 0x3A2A, 0},
    {95, "POST OFFICE BOX", 0x3A2B, 0},
    {96, "BUSINESS ADDRESS POST OFFICE BOX", 0x3A2B, 0},
    {97, "TELEX NUMBER", 0x3A2C, 0},
    {98, "ISDN NUMBER", 0x3A2D, 0},
    {99, "ASSISTANT TELEPHONE NUMBER", 0x3A2E, 0},
    {100, "HOME2 TELEPHONE NUMBER", 0x3A2F, 0},
    {101, "ASSISTANT", 0x3A30, 0},
    {102, "HOBBIES", 0x3A43, 0},
    {103, "MIDDLE NAME", 0x3A44, 0},
    {104, "DISPLAY NAME PREFIX", 0x3A45, 0},
    {105, "PROFESSION", 0x3A46, 0},
    {106, "PREFERRED BY NAME", 0x3A47, 0},
    {107, "SPOUSE NAME", 0x3A48, 0},
    {108, "COMPUTER NETWORK NAME", 0x3A49, 0},
    {109, "CUSTOMER ID", 0x3A4A, 0},
    {110, "TTYTDD PHONE NUMBER", 0x3A4B, 0},
    {111, "FTP SITE", 0x3A4C, 0},
    {112, "MANAGER NAME", 0x3A4E, 0},
    {113, "NICKNAME", 0x3A4F, 0},
    {114, "PERSONAL HOME PAGE", 0x3A50, 0},
    {115, "BUSINESS HOME PAGE", 0x3A51, 0},
    {116, "COMPANY MAIN PHONE NUMBER", 0x3A57, 0},
    {117, "HOME ADDRESS CITY", 0x3A59, 0},
    {118, "HOME ADDRESS COUNTRY", 0x3A5A, 0},
    {119, "HOME ADDRESS POSTAL CODE", 0x3A5B, 0},
    {120, "HOME ADDRESS STATE OR PROVINCE", 0x3A5C, 0},
    {121, "HOME ADDRESS STREET", 0x3A5D, 0},
    {122, "HOME ADDRESS POST OFFICE BOX", 0x3A5E, 0},
    {123, "OTHER ADDRESS CITY", 0x3A5F, 0},
    {124, "OTHER ADDRESS COUNTRY", 0x3A60, 0},
    {125, "OTHER ADDRESS POSTAL CODE", 0x3A61, 0},
    {126, "OTHER ADDRESS STATE OR PROVINCE", 0x3A62, 0},
    {127, "OTHER ADDRESS STREET", 0x3A63, 0},
    {128, "OTHER ADDRESS POST OFFICE BOX", 0x3A64, 0},
    {129, "WEDDING_ANNIVERSARY", 0x3A41, 0},
    {130, "BIRTHDAY", 0x3A42, 0},
};

// The two date rows are stored as time properties rather than text, so every loop below treats
// them apart.
constexpr quint16 kAnniversary = 0x3A41;
constexpr quint16 kBirthday = 0x3A42;

// Gives each id a value that names it, so a wrong row shows at once in a failed comparison; for
// example, 0x80A9 gives "value 80a9", with four lowercase hex digits padded with zeros.
QString ValueOf(quint16 id)
{
    return QStringLiteral("value %1").arg(id, 4, 16, QLatin1Char('0'));
}

// Gives the birthday 1980-02-29 06:45 and the anniversary 2005-06-18 17:00, the times the
// list-mode expectations below spell out.
qint64 DateOf(quint16 id)
{
    return id == kBirthday ? FileTime(1980, 2, 29, 6, 45) : FileTime(2005, 6, 18, 17, 0);
}

// A property list holding every id of the record (the fallback ids too), each with its own value.
void FillAll(CPropList& list, quint16 (*storeId)(quint16) = nullptr)
{
    // Several rows share one id (for example, 0x3A08 serves rows 55 and 56), so each id is added
    // only once.
    QSet<quint16> done;
    for (const Row& r : kRows) {
        // Both the row's own id and its fallback id are added; 0 marks no fallback and is skipped.
        for (quint16 id : {r.id, r.fallbackId}) {
            if (id == 0 || done.contains(id))
                continue;
            done.insert(id);
            // Only the id the property is stored under changes; the value is still built from the
            // table id, so the output can be checked against the table whatever mapping is used.
            const quint16 stored = storeId ? storeId(id) : id;
            if (id == kAnniversary || id == kBirthday)
                AddTime(list, stored, DateOf(id));
            else
                AddText(list, stored, ValueOf(id));
        }
    }
}

} // namespace

// Each property alone gives exactly the rows that read it (with their labels, in table order) and
// nothing else: the record has its 130 rows, each reading its own property.
TEST(ContactRecordTest, EachPropertyGivesItsOwnRows)
{
    // The counts below rely on the table having exactly 130 rows.
    ASSERT_EQ(std::size(kRows), 130u);
    TestExporter exporter;
    // Collects each distinct non-zero id, own and fallback, so each is tried once on its own.
    QSet<quint16> ids;
    for (const Row& r : kRows)
        for (quint16 id : {r.id, r.fallbackId})
            if (id != 0)
                ids.insert(id);
    // Counts only rows matched by their own id; because the ids in the set are distinct, a total
    // of 130 proves every row reads a property of its own.
    int rowsSeen = 0;
    for (const quint16 id : ids) {
        CPropList list;
        if (id == kAnniversary || id == kBirthday)
            AddTime(list, id, DateOf(id));
        else
            AddText(list, id, ValueOf(id));
        QString expected;
        for (const Row& r : kRows) {
            // A fallback id stands in only for a row whose own property is empty.
            if (r.id != id && r.fallbackId != id)
                continue;
            // In record mode a date is written as its raw number, not as text; for example, the
            // birthday row carries QString::number(DateOf(0x3A42)).
            const QString value = (id == kAnniversary || id == kBirthday) ? QString::number(DateOf(id)) : ValueOf(id);
            // A lone fallback id also gives its row. For example, 0x8080 alone should give
            // "<ITEM>EMAIL1 DISPLAY NAME : value 8080</ITEM>\r\n".
            expected += QStringLiteral("<ITEM>") + QString::fromLatin1(r.label) + QStringLiteral(" : ") + value
                        + QStringLiteral("</ITEM>\r\n");
            if (r.id == id)
                ++rowsSeen;
        }
        // The id is streamed in hex so that a failure names the property as the table spells it.
        EXPECT_EQ(exporter.FormatContact(list), expected) << std::hex << id;
        list.Clear();
    }
    EXPECT_EQ(rowsSeen, 130);
}

TEST(ContactRecordTest, EveryRowInOrderInBothModes)
{
    TestExporter exporter;
    CPropList list;
    // Every property is present, so no fallback is used: EMAIL1 DISPLAY NAME carries "value 80a9",
    // not the value of 0x8080.
    FillAll(list);
    QString exported;
    QString listed;
    for (const Row& r : kRows) {
        QString value;
        // The record-mode text holds the date as its raw number, as in the first test.
        if (r.id == kAnniversary || r.id == kBirthday) {
            value = QString::number(DateOf(r.id));
        } else {
            value = ValueOf(r.id);
        }
        exported += QStringLiteral("<ITEM>") + QString::fromLatin1(r.label) + QStringLiteral(" : ") + value
                    + QStringLiteral("</ITEM>\r\n");
    }
    for (const Row& r : kRows) {
        // In list mode the two dates are rewritten below as a weekday, date and 12-hour time with
        // AM or PM; all other rows keep their text.
        QString value = ValueOf(r.id);
        if (r.id == kAnniversary)
            value = QStringLiteral("Sat 06/18/2005 17:00 PM");
        if (r.id == kBirthday)
            value = QStringLiteral("Fri 02/29/1980 06:45 AM");
        // List mode drops the ITEM tags but keeps the label, the " : " separator and the CRLF
        // ending.
        listed += QString::fromLatin1(r.label) + QStringLiteral(" : ") + value + QStringLiteral("\r\n");
    }
    // The output must match row for row in table order, so any reordering or missing row fails
    // here.
    EXPECT_EQ(exporter.FormatContact(list), exported);
    exporter.ListMode(true);
    EXPECT_EQ(exporter.FormatContact(list), listed);
}

// The rows come out in table order (39, 42, 55, 56, 79, 89, 90), not in the order the properties
// were added. Labels with a doubled word or a doubled space must be printed exactly as the table
// has them.
TEST(ContactRecordTest, OddLabelsAndSharedValues)
{
    TestExporter exporter;
    CPropList list;
    // One value feeds both rows that share 0x3A08.
    AddText(list, 0x3A08, QStringLiteral("555-1"));
    AddText(list, 0x3A28, QStringLiteral("Utah"));
    AddText(list, 0x80C2, QStringLiteral("FAX"));
    AddText(list, 0x80D2, QStringLiteral("FAX"));
    AddText(list, 0x3A20, QStringLiteral("Ann"));
    EXPECT_EQ(exporter.FormatContact(list),
              QStringLiteral("<ITEM>FAX2 ADDRESS TYPE FAX2 : FAX</ITEM>\r\n"
                             "<ITEM>FAX3 ADDRESS TYPE FAX3 ADDRESS : FAX</ITEM>\r\n"
                             "<ITEM>BUSINESS TELEPHONE NUMBER : 555-1</ITEM>\r\n"
                             "<ITEM>OFFICE TELEPHONE NUMBER : 555-1</ITEM>\r\n"
                             "<ITEM>TRANSMITABLE DISPLAY NAME : Ann</ITEM>\r\n"
                             "<ITEM>STATE OR PROVINCE : Utah</ITEM>\r\n"
                             "<ITEM>BUSINESS ADDRESS  STATE OR PROVINCE : Utah</ITEM>\r\n"));
}

TEST(ContactRecordTest, EmptyContactGivesEmptyText)
{
    TestExporter exporter;
    CPropList list;
    // A property that no row reads gives no text at all, not an empty record, in either mode.
    AddText(list, 0x0037, QStringLiteral("subject is no field"));
    EXPECT_TRUE(exporter.FormatContact(list).isEmpty());
    exporter.ListMode(true);
    EXPECT_TRUE(exporter.FormatContact(list).isEmpty());
}

TEST(ContactRecordTest, DisplayNameFallbacks)
{
    // Each email display name row with its preferred id and its fallback id, as in the table.
    const struct {
        quint16 first;
        quint16 second;
        const char* label;
    } pairs[] = {
        {0x80A9, 0x8080, "EMAIL1 DISPLAY NAME"},
        {0x80AA, 0x8090, "EMAIL2 DISPLAY NAME"},
        {0x80AB, 0x80A0, "EMAIL3 DISPLAY NAME"},
    };
    for (const auto& p : pairs) {
        const QString line = QString::fromLatin1(p.label) + QStringLiteral(" : ");
        TestExporter exporter;
        exporter.ListMode(true);
        CPropList both;
        AddText(both, p.first, QStringLiteral("first"));
        AddText(both, p.second, QStringLiteral("second"));
        // When both are present the preferred id wins.
        EXPECT_EQ(exporter.FormatContact(both), line + QStringLiteral("first\r\n"));
        CPropList second;
        AddText(second, p.second, QStringLiteral("second"));
        // The fallback is used when the preferred property is absent.
        EXPECT_EQ(exporter.FormatContact(second), line + QStringLiteral("second\r\n"));
        CPropList emptyFirst;
        // The two zero bytes are a Unicode text holding only its terminator; this counts as empty,
        // so the fallback is used.
        emptyFirst.AddEntry(p.first, PT_UNICODE, QByteArray(2, '\0')); // a text of no characters
        AddText(emptyFirst, p.second, QStringLiteral("second"));
        EXPECT_EQ(exporter.FormatContact(emptyFirst), line + QStringLiteral("second\r\n"));
        CPropList none;
        // With only an empty preferred value and no fallback, the row is left out.
        AddText(none, p.first, QString());
        EXPECT_TRUE(exporter.FormatContact(none).isEmpty());
    }
}

TEST(ContactRecordTest, NamedIdsGoThroughTheContactMap)
{
    // Each named id (0x8000 and up) is mapped to id ^ 0x0F00; for example, 0x8002 maps to 0x8F02
    // and 0x80A9 maps to 0x8FA9. Holds skips an id that has already been added.
    TestExporter exporter;
    // The store numbers named properties from 0x8000 in its own order; plain tags are never mapped.
    for (const Row& r : kRows) {
        for (quint16 id : {r.id, r.fallbackId})
            if (id >= 0x8000 && !exporter.Contacts().Holds(id))
                exporter.Contacts().Add(id, quint16(id ^ 0x0F00));
    }
    exporter.Contacts().Add(0x3A08, 0x3A09);
    CPropList list;
    // The properties are stored under the same mapped numbers, so each row can be found only by
    // going through the map.
    FillAll(list, [](quint16 id) { return id >= 0x8000 ? quint16(id ^ 0x0F00) : id; });
    const QString text = exporter.FormatContact(list);
    // All 130 rows are still found through the map.
    EXPECT_EQ(CountItemRecords(text), 130);
    EXPECT_TRUE(text.contains(QStringLiteral("<ITEM>YOMI COMPANY NAME : value 8002</ITEM>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<ITEM>EMAIL1 DISPLAY NAME : value 80a9</ITEM>")));
    // This reads "value 3a08", not the value of 0x3A09, so the entry added for the plain tag had
    // no effect.
    EXPECT_TRUE(text.contains(QStringLiteral("<ITEM>BUSINESS TELEPHONE NUMBER : value 3a08</ITEM>")));
}

TEST(ContactRecordTest, BirthdayDates)
{
    TestExporter exporter;
    CPropList early;
    // A birthday dated 1899 gives no row at all.
    AddTime(early, kBirthday, FileTime(1899, 5, 1));
    EXPECT_TRUE(exporter.FormatContact(early).isEmpty());
    CPropList valid;
    AddTime(valid, kBirthday, FileTime(1975, 4, 3, 12, 0));
    EXPECT_EQ(exporter.FormatContact(valid),
              QStringLiteral("<ITEM>BIRTHDAY : %1</ITEM>\r\n").arg(FileTime(1975, 4, 3, 12, 0)));
    // FormatItemRecords turns the raw number into the same date text that list mode writes
    // directly.
    EXPECT_EQ(FormatItemRecords(exporter.FormatContact(valid)),
              QStringLiteral("<ITEM>BIRTHDAY : Thu 04/03/1975 12:00 PM</ITEM>\r\n"));
    exporter.ListMode(true);
    EXPECT_EQ(exporter.FormatContact(valid), QStringLiteral("BIRTHDAY : Thu 04/03/1975 12:00 PM\r\n"));
}
