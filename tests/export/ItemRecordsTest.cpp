// Item kinds, field lines, dates and the task, journal and appointment texts.
#include "export/ItemRecords.h"

#include "ItemRecordsTestSupport.h"

#include <gtest/gtest.h>

#include <time.h>

using namespace itemtest;

namespace {

// The line ending used by list-mode lines.
const QString kCrLf = QStringLiteral("\r\n");

// The export-mode form of one record, with a QString label.
QString Rec(const QString& label, const QString& value)
{
    return QStringLiteral("<ITEM>") + label + QStringLiteral(" : ") + value + QStringLiteral("</ITEM>\r\n");
}

} // namespace

// The table shows that matching ignores case ("ipm.contact"), accepts longer classes
// ("IPM.Contact.Custom") and finds "IPM.DISTLIST" inside other text. "Meeting" makes an
// appointment unless "IPM.NOTE" matches first. An empty or unknown class gives 0.
TEST(ItemKindTest, MessageClassesGiveTheirKinds)
{
    const struct {
        const char* messageClass;
        int kind;
    } cases[] = {
        {"IPM.Note", 0},
        {"IPM.Post", 0},
        {"", 0},
        {"IPM.Unknown.Thing", 0},
        {"ipm.contact", 9},
        {"IPM.Contact.Custom", 9},
        {"REPORT.IPM.NOTE.NDR", 0},
        {"IPM.Schedule.Meeting.Request", 8},
        {"IPM.Appointment", 8},
        {"IPM.Note.Meeting", 0}, // "IPM.NOTE" is tested before "MEETING"
        {"IPM.OLE.CLASS.Meeting", 8},
        {"IPM.TaskRequest", 7},
        {"IPM.Task", 7},
        {"IPM.Activity", 6},
        {"IPM.StickyNote", 10},
        {"IPM.DistList", 11},
        {"x-IPM.DISTLIST", 11}, // found anywhere in the class
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetItemKind(QString::fromLatin1(c.messageClass)), c.kind) << c.messageClass;
}

// Kinds 0, 10 and -1 all give EMAIL. Kinds 9 and 11 share CONTACT. Kind 8 gives "CALENDER" as
// spelled.
TEST(ItemKindTest, KindWords)
{
    EXPECT_EQ(GetKindWord(0), QStringLiteral("EMAIL"));
    EXPECT_EQ(GetKindWord(10), QStringLiteral("EMAIL"));
    EXPECT_EQ(GetKindWord(6), QStringLiteral("JOURNAL"));
    EXPECT_EQ(GetKindWord(7), QStringLiteral("TASK"));
    EXPECT_EQ(GetKindWord(8), QStringLiteral("CALENDER"));
    EXPECT_EQ(GetKindWord(9), QStringLiteral("CONTACT"));
    EXPECT_EQ(GetKindWord(11), QStringLiteral("CONTACT"));
    EXPECT_EQ(GetKindWord(-1), QStringLiteral("EMAIL"));
}

// In export mode, an empty text value and a clear flag add nothing. An integer always adds a
// record, 0 and -5 included. In list mode only text fields add a line, which is appended after the
// text passed in.
TEST(ItemFieldLineTest, ExportAndListForms)
{
    TestExporter exporter;
    EXPECT_TRUE(exporter.IsExportMode());
    QString text = exporter.AddTextField(QString(), QStringLiteral("Room 4"), QStringLiteral("Location"));
    text = exporter.AddTextField(text, QString(), QStringLiteral("Empty"));
    text = exporter.AddIntegerField(text, -5, QStringLiteral("Show As"));
    text = exporter.AddIntegerField(text, 0, QStringLiteral("LABEL"));
    text = exporter.AddFlagField(text, 1, QStringLiteral("Set"));
    text = exporter.AddFlagField(text, 0, QStringLiteral("Unset"));
    EXPECT_EQ(text, Rec(QStringLiteral("Location"), QStringLiteral("Room 4")) + Rec(QStringLiteral("Show As"), QStringLiteral("-5"))
                        + Rec(QStringLiteral("LABEL"), QStringLiteral("0")) + Rec(QStringLiteral("Set"), QStringLiteral("1")));

    exporter.ListMode(true);
    EXPECT_FALSE(exporter.IsExportMode());
    text = exporter.AddTextField(QStringLiteral("x\r\n"), QStringLiteral("Room 4"), QStringLiteral("Location"));
    text = exporter.AddTextField(text, QString(), QStringLiteral("Empty"));
    text = exporter.AddIntegerField(text, 3, QStringLiteral("Show As"));
    text = exporter.AddFlagField(text, 1, QStringLiteral("Set"));
    EXPECT_EQ(text, QStringLiteral("x\r\nLocation : Room 4\r\n"));
}

// The value is inserted exactly as given, even with " : ", CRLF or ITEM tags in it. The bool
// chooses the tagged form (true) or the "label : value" line (false).
TEST(ItemFieldLineTest, ValuesGoInUnchanged)
{
    const QString value = QStringLiteral(" a : b\r\n<ITEM>c</ITEM> ");
    EXPECT_EQ(AppendTextRecord(QString(), value, QStringLiteral("L"), true),
              QStringLiteral("<ITEM>L : ") + value + QStringLiteral("</ITEM>\r\n"));
    EXPECT_EQ(AppendTextRecord(QString(), value, QStringLiteral("L"), false), QStringLiteral("L : ") + value + kCrLf);
}

// Dates of 1900 or earlier give no line: 1850 is dropped, and so is 1900-12-31 23:00. 1901-01-01
// is kept. Export mode writes the FILETIME number. List mode writes a date with a 24-hour clock
// and an AM/PM suffix ("14:30 PM"), shown here as the UTC hour.
TEST(ItemDateTest, ExportModeGivesTheFileTimeListModeTheLocalDate)
{
    TestExporter exporter;
    CPropList list;
    const qint64 start = FileTime(2024, 3, 5, 14, 30);
    AddTime(list, 0x8104, start);
    AddTime(list, 0x8105, FileTime(1850, 1, 1));      // too early: no line
    AddTime(list, 0x810F, FileTime(1900, 12, 31, 23)); // still 1900: no line
    AddTime(list, 0x8115, FileTime(1901, 1, 1, 10));
    EXPECT_EQ(exporter.FormatTask(list), Rec(QStringLiteral("START DATE"), QString::number(start))
                                             + Rec(QStringLiteral("LAST UPDATED"), QString::number(FileTime(1901, 1, 1, 10))));
    exporter.ListMode(true);
    EXPECT_EQ(exporter.FormatTask(list),
              QStringLiteral("START DATE : Tue 03/05/2024 14:30 PM\r\nLAST UPDATED : Tue 01/01/1901 10:00 AM\r\n"));
}

// A long stored under a date id and a 9-byte SYSTIME are both ignored, so the task text is empty.
TEST(ItemDateTest, ADateOfOtherSizeGivesNoLine)
{
    TestExporter exporter;
    CPropList list;
    AddLong(list, 0x8104, 12345);
    list.AddEntry(0x8105, PT_SYSTIME, QByteArray(9, '\x01'));
    EXPECT_TRUE(exporter.FormatTask(list).isEmpty());
}

TEST(ItemDateTest, FileTimeToDate)
{
    // FileTime takes UTC fields, so the converted date compares equal in UTC.
    const QDateTime date = FileTimeToDate(FileTime(2010, 6, 7, 8, 9));
    EXPECT_EQ(date.toUTC(), QDateTime(QDate(2010, 6, 7), QTime(8, 9), QTimeZone::utc()));
    // No date, or one in 1900 or earlier, gives the current time.
    for (qint64 none : {qint64(0), qint64(-1), FileTime(1900, 6, 1), std::numeric_limits<qint64>::max()}) {
        // now is taken before each call, and the 5-second window allows for a slow run. Each of
        // the four values must give a valid current time.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime got = FileTimeToDate(none);
        EXPECT_TRUE(got.isValid());
        EXPECT_LE(qAbs(got.secsTo(now)), 5) << none;
    }
}

TEST(ItemDateTest, FormatRecordDate)
{
    // 15:00 gives "15:00 PM" and 09:05 gives "09:05 AM". Leading spaces and trailing non-digits
    // around the number are ignored. Text that is not a number, an empty string, a negative
    // number, a number too large to convert and a date in 1899 all give empty text.
    EXPECT_EQ(FormatRecordDate(QString::number(FileTime(2016, 8, 2, 15, 0))), QStringLiteral("Tue 08/02/2016 15:00 PM"));
    EXPECT_EQ(FormatRecordDate(QStringLiteral("  ") + QString::number(FileTime(2016, 8, 2, 9, 5)) + QStringLiteral("xyz")),
              QStringLiteral("Tue 08/02/2016 09:05 AM"));
    EXPECT_TRUE(FormatRecordDate(QStringLiteral("abc")).isEmpty());
    EXPECT_TRUE(FormatRecordDate(QString()).isEmpty());
    EXPECT_TRUE(FormatRecordDate(QStringLiteral("-5")).isEmpty());
    EXPECT_TRUE(FormatRecordDate(QStringLiteral("99999999999999999999999")).isEmpty());
    EXPECT_TRUE(FormatRecordDate(QString::number(FileTime(1899, 12, 31))).isEmpty());
}

TEST(ItemTaskTest, AllFieldsInOrderAndNoneWhenMissing)
{
    TestExporter exporter;
    CPropList empty;
    // An empty property list gives empty text in both modes. ListMode(false) then restores export
    // mode for the rest of the test.
    EXPECT_TRUE(exporter.FormatTask(empty).isEmpty());
    exporter.ListMode(true);
    EXPECT_TRUE(exporter.FormatTask(empty).isEmpty());
    exporter.ListMode(false);

    CPropList list;
    AddText(list, 0x8127, QStringLiteral("role"));
    AddText(list, 0x811F, QStringLiteral("owner"));
    AddText(list, 0x8121, QStringLiteral("assigner"));
    AddText(list, 0x8122, QStringLiteral("last user"));
    AddText(list, 0x8125, QStringLiteral("delegate"));
    AddTime(list, 0x8105, FileTime(2020, 1, 2));
    AddTime(list, 0x810F, FileTime(2020, 1, 3));
    // The role is added first but printed last. The output order is fixed: dates, then owner,
    // assigner, last user, last delegate, role.
    EXPECT_EQ(exporter.FormatTask(list), Rec(QStringLiteral("DUE DATE"), QString::number(FileTime(2020, 1, 2)))
                                             + Rec(QStringLiteral("COMPLETED DATE"), QString::number(FileTime(2020, 1, 3)))
                                             + Rec(QStringLiteral("TASK OWNER"), QStringLiteral("owner"))
                                             + Rec(QStringLiteral("TASK ASSIGNER"), QStringLiteral("assigner"))
                                             + Rec(QStringLiteral("TASK LAST USER"), QStringLiteral("last user"))
                                             + Rec(QStringLiteral("TASK LAST DELEGATE"), QStringLiteral("delegate"))
                                             + Rec(QStringLiteral("TASK ROLE"), QStringLiteral("role")));
}

TEST(ItemJournalTest, FieldsThroughTheJournalMap)
{
    TestExporter exporter;
    // Add(0x8706, 0x8001) makes the journal start time read from 0x8001, the store's own id. The
    // same goes for the type description through 0x8002.
    exporter.Journals().Add(0x8706, 0x8001);
    exporter.Journals().Add(0x8712, 0x8002);
    CPropList list;
    AddTime(list, 0x8001, FileTime(2021, 5, 6, 7, 8));
    AddTime(list, 0x8708, FileTime(2021, 5, 6, 9, 0)); // 0x8708 is not in the filled map: not read
    AddText(list, 0x8002, QStringLiteral("Phone call"));
    // 0x3A16, 0x2328 and 0x3303 are not in the map and are read under their own ids. They become
    // COMPANY, "CATAGORIES" (as spelled) and Contact Name.
    AddText(list, 0x3A16, QStringLiteral("Firm"));
    AddText(list, 0x2328, QStringLiteral("Work"));
    AddText(list, 0x3303, QStringLiteral("Ann"));
    EXPECT_EQ(exporter.FormatJournal(list), Rec(QStringLiteral("START TIME"), QString::number(FileTime(2021, 5, 6, 7, 8)))
                                                + Rec(QStringLiteral("TYPE DESCRIPTION"), QStringLiteral("Phone call"))
                                                + Rec(QStringLiteral("COMPANY"), QStringLiteral("Firm"))
                                                + Rec(QStringLiteral("CATAGORIES"), QStringLiteral("Work"))
                                                + Rec(QStringLiteral("Contact Name"), QStringLiteral("Ann")));
    exporter.ListMode(true);
    // The same records in list mode: the date turns into local date text, and the text values are
    // unchanged.
    EXPECT_EQ(exporter.FormatJournal(list), QStringLiteral("START TIME : Thu 05/06/2021 07:08 AM\r\nTYPE DESCRIPTION : Phone call\r\n"
                                                           "COMPANY : Firm\r\nCATAGORIES : Work\r\nContact Name : Ann\r\n"));
}

TEST(ItemNamedIdTest, MappedUnmappedAndEmptyMaps)
{
    CNamedPropMap map;
    // With an empty map, every id is returned as given, so a fresh exporter reads named properties
    // under their fixed ids.
    EXPECT_EQ(MapNamedId(map, 0x8104), std::optional<quint16>(0x8104)); // nothing known: the id itself
    map.Add(0x8104, 0x8010);
    map.Add(0x3A16, 0x8011);
    EXPECT_EQ(MapNamedId(map, 0x8104), std::optional<quint16>(0x8010));
    EXPECT_EQ(MapNamedId(map, 0x3A16), std::optional<quint16>(0x8011));
    EXPECT_EQ(MapNamedId(map, 0x3303), std::optional<quint16>(0x3303)); // plain tags stay
    // Once the map holds entries, an id it lacks gives none for 0x8105, while 0x3303 is returned
    // as given.
    EXPECT_EQ(MapNamedId(map, 0x8105), std::nullopt);                   // the store has no such property

    // The task start date is not read under its own id once the store's map is known.
    TestExporter exporter;
    // After this Add the map is filled. 0x8104 is not in it, so the 2022-02-02 start date is never
    // read, and DUE DATE comes from 0x8000.
    exporter.Tasks().Add(0x8105, 0x8000);
    CPropList list;
    AddTime(list, 0x8104, FileTime(2022, 2, 2));
    AddTime(list, 0x8000, FileTime(2022, 3, 3));
    EXPECT_EQ(exporter.FormatTask(list), Rec(QStringLiteral("DUE DATE"), QString::number(FileTime(2022, 3, 3))));
}

TEST(ItemAppointmentTest, NoPropertiesGivesTheFourDefaultLines)
{
    TestExporter exporter;
    CPropList empty;
    // Even with no properties, export mode writes Show As and LABEL as 0 with their plain lines
    // "Free" and "None". List mode writes nothing.
    EXPECT_EQ(exporter.FormatAppointment(empty), Rec(QStringLiteral("Show As"), QStringLiteral("0"))
                                                     + Rec(QStringLiteral("LABEL"), QStringLiteral("0"))
                                                     + QStringLiteral("Show As: Free\r\nLABEL: None\r\n"));
    EXPECT_EQ(exporter.AppointmentStart(), 0);
    exporter.ListMode(true);
    EXPECT_TRUE(exporter.FormatAppointment(empty).isEmpty());
}

// Show As names cover 0 to 3 and LABEL names the values listed. Unnamed values (show-as -1, 4, 7;
// label -3, 11) drop only their plain line; the number records keep the raw value. Label 1 reads
// "Importent" as spelled.
TEST(ItemAppointmentTest, ShowAsAndLabelLines)
{
    const struct {
        qint32 showAs;
        qint32 label;
        const char* plain;
    } cases[] = {
        {0, 0, "Show As: Free\r\nLABEL: None\r\n"},
        {1, 1, "Show As: Tentative\r\nLABEL: Importent\r\n"},
        {2, 5, "Show As: Busy\r\nLABEL: Must Attend\r\n"},
        {3, 10, "Show As: Out Of Office\r\nLABEL: Phone Call\r\n"},
        {7, 11, ""},
        {-1, 6, "LABEL: Travel Request\r\n"},
        {4, 9, "LABEL: Anniversary\r\n"},
        {2, -3, "Show As: Busy\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh exporter for each case, so no map or start value carries over between cases.
        TestExporter exporter;
        CPropList list;
        AddLong(list, 0x8205, c.showAs);
        AddLong(list, 0x8214, c.label);
        EXPECT_EQ(exporter.FormatAppointment(list), Rec(QStringLiteral("Show As"), QString::number(c.showAs))
                                                        + Rec(QStringLiteral("LABEL"), QString::number(c.label))
                                                        + QString::fromLatin1(c.plain))
            << c.showAs << " " << c.label;
    }
}

TEST(ItemAppointmentTest, AllRowsInOrder)
{
    TestExporter exporter;
    // The store numbers the appointment's named properties its own way.
    exporter.Appointments().Add(0x820D, 0x8100);
    exporter.Appointments().Add(0x820E, 0x8101);
    exporter.Appointments().Add(0x8208, 0x8102);
    const struct {
        const char* label;
        quint16 id;
    } texts[] = {
        {"Meeting Url", 0x8209}, {"Time Zone", 0x8234}, {"All Attendees", 0x8238}, {"To Attendees", 0x823B},
        {"CC Attendees", 0x823C}, {"Net Meeting Server", 0x8242}, {"Net Meeting Organizer Alias", 0x8243},
        {"Net Meeting Document Path Name", 0x8247}, {"Net Show URL", 0x8248}, {"Conference Server Password", 0x8249},
        {"Appointment Reply Name", 0x8230}, {"Recurrence Pattern", 0x8232},
    };
    const struct {
        const char* label;
        quint16 id;
    } flags[] = {
        {"Send As ICAL Boolean", 0x8200}, {"Exceptional Body", 0x8206}, {"Forward Instance", 0x820A},
        {"Exceptional Attendees", 0x822B}, {"Auto Fill Location", 0x823A}, {"Is an online meeting", 0x8240},
        {"Net meeting auto start", 0x8244}, {"Conference server allow", 0x8246},
        {"Appointment counter proposal", 0x8257}, {"Appointment Not Allow Propose", 0x825A},
    };
    // Each remaining id maps to itself. With the map filled, an id missing from it would give none
    // (as ItemNamedIdTest shows), and its record would vanish.
    for (const auto& t : texts)
        exporter.Appointments().Add(t.id, t.id);
    for (const auto& f : flags)
        exporter.Appointments().Add(f.id, f.id);
    exporter.Appointments().Add(0x8205, 0x8205);
    exporter.Appointments().Add(0x8214, 0x8214);

    CPropList list;
    const qint64 start = FileTime(2016, 8, 2, 15, 0);
    const qint64 end = FileTime(2016, 8, 2, 15, 30);
    AddTime(list, 0x8100, start);
    AddTime(list, 0x8101, end);
    // This date sits under the fixed id, which the map no longer reads, so the year 2000 appears
    // nowhere in the expected text.
    AddTime(list, 0x820D, FileTime(2000, 1, 1)); // under the unmapped id: some other property
    AddText(list, 0x8102, QStringLiteral("Room 4"));
    for (const auto& t : texts)
        AddText(list, t.id, QString::fromLatin1(t.label).toLower());
    AddLong(list, 0x8205, 2);
    AddLong(list, 0x8214, 3);
    // The flags alternate between set and clear, starting with set. Only the five set flags
    // appear, each as a record with value 1.
    bool set = true;
    for (const auto& f : flags) {
        AddBool(list, f.id, set);
        set = !set;
    }

    // The expected order: START TIME, END TIME, Location, the twelve text records in table order,
    // Show As, LABEL, the set flags, then the plain lines. Label 3 reads "Personal".
    QString expected = Rec(QStringLiteral("START TIME"), QString::number(start)) + Rec(QStringLiteral("END TIME"), QString::number(end))
                       + Rec(QStringLiteral("Location"), QStringLiteral("Room 4"));
    for (const auto& t : texts)
        expected += Rec(QString::fromLatin1(t.label), QString::fromLatin1(t.label).toLower());
    expected += Rec(QStringLiteral("Show As"), QStringLiteral("2")) + Rec(QStringLiteral("LABEL"), QStringLiteral("3"));
    set = true;
    for (const auto& f : flags) {
        if (set)
            expected += Rec(QString::fromLatin1(f.label), QStringLiteral("1"));
        set = !set;
    }
    expected += QStringLiteral("Show As: Busy\r\nLABEL: Personal\r\n");
    EXPECT_EQ(exporter.FormatAppointment(list), expected);
    EXPECT_EQ(exporter.AppointmentStart(), start);

    // List mode keeps only times, location and text fields; numbers, flags and plain lines are
    // left out. AppointmentStart is still set by the list-mode call.
    exporter.ListMode(true);
    QString listed = QStringLiteral("START TIME : Tue 08/02/2016 15:00 PM\r\nEND TIME : Tue 08/02/2016 15:30 PM\r\n"
                                    "Location : Room 4\r\n");
    for (const auto& t : texts)
        listed += QString::fromLatin1(t.label) + QStringLiteral(" : ") + QString::fromLatin1(t.label).toLower() + kCrLf;
    EXPECT_EQ(exporter.FormatAppointment(list), listed);
    EXPECT_EQ(exporter.AppointmentStart(), start);
}

TEST(ItemAppointmentTest, FlagsOfOtherSizes)
{
    TestExporter exporter;
    CPropList list;
    // Per the expected results, a 1-byte true value counts as set. A 4-byte value whose first byte
    // is 0 is clear. A PT_I8 entry under a flag id is not read as a flag.
    list.AddEntry(0x8200, PT_BOOLEAN, QByteArray(1, '\x01'));       // one byte, set
    list.AddEntry(0x8206, PT_BOOLEAN, QByteArray("\x00\x01\x00\x00", 4)); // first byte clear
    list.AddEntry(0x820A, PT_I8, QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00", 8)); // not a boolean
    const QString text = exporter.FormatAppointment(list);
    EXPECT_TRUE(text.contains(Rec(QStringLiteral("Send As ICAL Boolean"), QStringLiteral("1"))));
    EXPECT_FALSE(text.contains(QStringLiteral("Exceptional Body")));
    EXPECT_FALSE(text.contains(QStringLiteral("Forward Instance")));
}

TEST(ItemRecordTextTest, FormatItemRecordsOfAnAppointment)
{
    TestExporter exporter;
    CPropList list;
    const qint64 start = FileTime(2016, 8, 2, 15, 0);
    AddTime(list, 0x820D, start);
    AddTime(list, 0x820E, FileTime(2016, 8, 2, 15, 30));
    AddText(list, 0x8208, QStringLiteral("Room : 4"));
    AddLong(list, 0x8205, 1);
    const QString text = exporter.FormatAppointment(list);
    ASSERT_TRUE(text.endsWith(QStringLiteral("Show As: Tentative\r\nLABEL: None\r\n")));
    // The five records are counted; the two trailing plain lines are not records and are absent
    // from the FormatItemRecords output. The location keeps its inner " : " because the split
    // stops at the first one.
    EXPECT_EQ(CountItemRecords(text), 5);
    EXPECT_EQ(FormatItemRecords(text), Rec(QStringLiteral("START TIME"), QStringLiteral("Tue 08/02/2016 15:00 PM"))
                                           + Rec(QStringLiteral("END TIME"), QStringLiteral("Tue 08/02/2016 15:30 PM"))
                                           + Rec(QStringLiteral("Location"), QStringLiteral("Room : 4"))
                                           + Rec(QStringLiteral("Show As"), QStringLiteral("1"))
                                           + Rec(QStringLiteral("LABEL"), QStringLiteral("0")));
    EXPECT_TRUE(FormatItemRecords(QString()).isEmpty());
}

// Among these labels, START DATE, DUE DATE, WEDDING_ANNIVERSARY and BIRTHDAY are converted, while
// COMPLETED DATE and LAST UPDATED keep their numbers. Labels match only in the exact case ("start
// date" stays a number). BIRTHDAY "12" is too early a date and becomes empty.
TEST(ItemRecordTextTest, DatesOnlyUnderTheirLabels)
{
    const QString ft = QString::number(FileTime(2019, 11, 12, 13, 14));
    const QString text = Rec(QStringLiteral("START DATE"), ft) + Rec(QStringLiteral("DUE DATE"), ft)
                         + Rec(QStringLiteral("COMPLETED DATE"), ft) + Rec(QStringLiteral("LAST UPDATED"), ft)
                         + Rec(QStringLiteral("WEDDING_ANNIVERSARY"), ft) + Rec(QStringLiteral("BIRTHDAY"), QStringLiteral("12"))
                         + Rec(QStringLiteral("start date"), ft);
    const QString date = QStringLiteral("Tue 11/12/2019 13:14 PM");
    EXPECT_EQ(FormatItemRecords(text), Rec(QStringLiteral("START DATE"), date) + Rec(QStringLiteral("DUE DATE"), date)
                                           + Rec(QStringLiteral("COMPLETED DATE"), ft) + Rec(QStringLiteral("LAST UPDATED"), ft)
                                           + Rec(QStringLiteral("WEDDING_ANNIVERSARY"), date)
                                           + Rec(QStringLiteral("BIRTHDAY"), QString()) + Rec(QStringLiteral("start date"), ft));
}

TEST(ItemRecordTextTest, DamagedRecordsStillGiveOneLineEach)
{
    // A record without " : ", a value holding a tag, and a close mark without an open one.
    const QString text = QStringLiteral("<ITEM>no separator</ITEM>\r\n<ITEM>A : x<ITEM>y</ITEM>\r\nstray</ITEM>");
    // The three open and three close marks give 3 records. Record 1 runs from its open mark to the
    // first close mark after it, with the inner tag removed. A record without " : " formats as an
    // empty label and value, and two lone close marks give two empty records.
    EXPECT_EQ(CountItemRecords(text), 3);
    EXPECT_EQ(GetItemRecord(text, 0), QStringLiteral("no separator"));
    EXPECT_EQ(GetItemRecord(text, 1), QStringLiteral("A : xy"));
    EXPECT_EQ(GetItemRecord(text, 2), QStringLiteral("y"));
    EXPECT_EQ(GetItemRecord(text, 3), QString());
    EXPECT_EQ(FormatItemRecords(text), Rec(QString(), QString()) + Rec(QStringLiteral("A"), QStringLiteral("xy"))
                                           + Rec(QString(), QString()));
    EXPECT_EQ(FormatItemRecords(QStringLiteral("</ITEM></ITEM>")), Rec(QString(), QString()) + Rec(QString(), QString()));
    // The inner tags are removed and the "c" that follows the first close mark is not kept.
    EXPECT_EQ(StripItemTags(QStringLiteral("<ITEM>a<ITEM>b</ITEM>c</ITEM>")), QStringLiteral("ab"));
    QString label = QStringLiteral("old");
    QString value = QStringLiteral("old");
    // The split is at the first " : ". Only those three characters are removed, so the value keeps
    // its leading space and its own " : w".
    SplitItemRecord(QStringLiteral("L :  v : w"), label, value);
    EXPECT_EQ(label, QStringLiteral("L"));
    EXPECT_EQ(value, QStringLiteral(" v : w"));
}

TEST(ItemRecordTextTest, ClearBlankText)
{
    // These inputs count as blank and give empty text. The kept ones come back unchanged, with
    // their spaces and tags, which shows no trimming happens.
    for (const char* blank : {"", "&#0;", "&#0;&#0;##00;;", ". . .\r\n\t", "\x01\x01 "})
        EXPECT_TRUE(ClearBlankText(QString::fromLatin1(blank)).isEmpty()) << blank;
    for (const char* kept : {"1", "&#10;", "0.5x", " a ", "<p></p>"})
        EXPECT_EQ(ClearBlankText(QString::fromLatin1(kept)), QString::fromLatin1(kept)) << kept;
}

namespace {

// Switches the process's time zone for one test.
class ScopedTimeZone
{
public:
    // Saves the old TZ value and whether it was set at all, so the destructor can restore it or
    // unset it. tzset makes the C library read TZ again. The environment is shared by the whole
    // process, so the change holds until the object goes out of scope.
    explicit ScopedTimeZone(const char* zone) : m_old(qgetenv("TZ")), m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_hadOld;
};

} // namespace

TEST(ItemDateTest, ListModeAndRecordDatesAreLocalTime)
{
    // A POSIX zone five hours behind UTC with summer time, under which 15:00 UTC in August is
    // 11:00 local.
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    const qint64 ft = FileTime(2016, 8, 2, 15, 0); // 11:00 in New York (summer time)
    EXPECT_EQ(FormatRecordDate(QString::number(ft)), QStringLiteral("Tue 08/02/2016 11:00 AM"));
    EXPECT_EQ(FileTimeToDate(ft).time(), QTime(11, 0));
    TestExporter exporter;
    exporter.ListMode(true);
    CPropList list;
    AddTime(list, 0x8706, ft);
    // List mode formats the time in the local zone. Export mode below writes the same FILETIME
    // number whatever the zone.
    EXPECT_EQ(exporter.FormatJournal(list), QStringLiteral("START TIME : Tue 08/02/2016 11:00 AM\r\n"));
    exporter.ListMode(false);
    EXPECT_EQ(exporter.FormatJournal(list), Rec(QStringLiteral("START TIME"), QString::number(ft)));
    // 1901-01-01 00:30 UTC is still 1900 in New York: no date.
    EXPECT_TRUE(FormatRecordDate(QString::number(FileTime(1901, 1, 1, 0, 30))).isEmpty());
}
