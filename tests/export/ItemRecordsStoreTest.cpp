// Item texts of contacts, lists, tasks, appointments and journal entries read from built and real stores.
#include "ItemRecordsTestSupport.h"

#include "store/writer/StoreBuilder.h"
#include "support/Fixtures.h"
#include "support/StoreMessages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storewriter;
using namespace itemtest;

namespace {

// One message as ReadItems reads it back. exported is Format's result with no list grid set,
// listed is the result with the grid set, and appointmentStart is what AppointmentStart() reports
// right after the export-mode pass. Messages with no start time leave it 0; the meeting request
// below checks this.
struct Item {
    int kind = 0;
    QString subject;
    QString exported; // item text in export mode
    QString listed;   // item text in list mode
    qint64 appointmentStart = 0;
};

// Picks the exporter formatter for the kind GetItemKind gave. Contacts and distribution lists
// share FormatContact. Every other kind, such as mail and sticky notes, gets an empty string, so
// those items carry no text in either mode.
QString Format(CStoreExporter& exporter, const CPropList& props, int kind)
{
    switch (kind) {
    case kItemJournal:
        return exporter.FormatJournal(props);
    case kItemTask:
        return exporter.FormatTask(props);
    case kItemAppointment:
        return exporter.FormatAppointment(props);
    case kItemContact:
    case kItemDistList:
        return exporter.FormatContact(props);
    default:
        return QString();
    }
}

// Every message of the store with its kind and its item text in both modes.
QList<Item> ReadItems(const QString& storePath)
{
    QList<Item> items;
    CListModeGrid grid;
    CStoreExporter exporter;
    QTemporaryDir work;
    // The work folder is a temporary directory that is removed when ReadItems returns, so the
    // exporter can use it only while this call runs.
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    // A store that fails to open gives an empty list. The built-store test then fails its size
    // check of 8 rather than reading through a null item.
    if (exporter.OpenStore(storePath) != store::StoreError::None)
        return items;
    testsupport::ForEachStoreMessage(exporter, [&](CPropList& props, CSubnodeTable&) {
        Item item;
        item.kind = GetItemKind(props.GetString(0x001A, false));
        item.subject = props.GetString(0x0037, true);
        // The order matters. The export-mode text is built first with the grid cleared, and
        // AppointmentStart is read before the grid is set again. The list-mode text is then built
        // from the same props, so both texts describe the same message.
        exporter.SetListGrid(nullptr);
        item.exported = Format(exporter, props, item.kind);
        item.appointmentStart = exporter.AppointmentStart();
        exporter.SetListGrid(&grid);
        item.listed = Format(exporter, props, item.kind);
        // The list is cleared only after both Format calls and the AppointmentStart read, because
        // all three depend on its entries.
        props.Clear();
        items.append(item);
    });
    return items;
}

// Returns the first item whose subject matches exactly, or null. The pointer points into items, so
// it stays valid only while that list is alive and unchanged.
const Item* Find(const QList<Item>& items, const QString& subject)
{
    for (const Item& i : items)
        if (i.subject == subject)
            return &i;
    return nullptr;
}

/// The value of the export-mode record with `label`, or none.
std::optional<QString> RecordValue(const QString& text, const QString& label)
{
    // Finds the first "<ITEM>label : " and takes the text up to the next "</ITEM>". For
    // "<ITEM>Location : Room 4</ITEM>\r\n" and label Location, open has 17 characters, so from =
    // 17 and the close mark is at 23, which gives "Room 4". With no close mark, the length is
    // negative and mid returns the rest of the text.
    const QString open = QStringLiteral("<ITEM>") + label + QStringLiteral(" : ");
    const qsizetype at = text.indexOf(open);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + open.size();
    return text.mid(from, text.indexOf(QStringLiteral("</ITEM>"), from) - from);
}

// Runs each TEST_P once for every layout given to INSTANTIATE_TEST_SUITE_P.
class ItemRecordsStoreTest : public ::testing::TestWithParam<EStoreLayout>
{
};

// A fixed UTC instant. The list-mode strings below show it as 09:30, which is its UTC hour. List
// mode formats in local time (see ListModeAndRecordDatesAreLocalTime), so those checks expect the
// process to run in UTC.
const QDateTime kTime(QDate(2024, 5, 6), QTime(9, 30), QTimeZone::utc());

// Builds eight messages in seven folders: a contact and a distribution list in Contacts, an
// appointment, a meeting request with no properties, a task, a journal entry, a plain mail and a
// sticky note. BuiltStoreItems relies on this count of 8.
CStoreBuilder ItemsStore()
{
    CStoreBuilder b;
    SFolder& contacts = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact"));
    SMessage& c = contacts.AddMessage();
    c.messageClass = QStringLiteral("IPM.Contact");
    c.subject = QStringLiteral("Erin Contact");
    // In the expected contact text, the phone number appears under two labels. The 1980 leap-day
    // time becomes BIRTHDAY. The 1899 time gives no record, which matches dates of 1900 or earlier
    // being dropped.
    c.props = {{0x3A06, SValue::String(QStringLiteral("Erin"))},
               {0x3A11, SValue::String(QStringLiteral("Contact"))},
               {0x3A16, SValue::String(QStringLiteral("Acme Ltd"))},
               {0x3A08, SValue::String(QStringLiteral("+1 555 0100"))},
               {0x3A42, SValue::Time(QDateTime(QDate(1980, 2, 29), QTime(12, 0), QTimeZone::utc()))},
               {0x3A41, SValue::Time(QDateTime(QDate(1899, 7, 1), QTime(12, 0), QTimeZone::utc()))}};
    // Named properties of other sets first, so the store's ids differ from the fixed ones.
    c.named = {{propset::kPublicStrings, 0, QStringLiteral("x-custom-label"), SValue::String(QStringLiteral("vip"))},
               {propset::kCommon, 0x8501, {}, SValue::Int32(15)},
               {propset::kAddress, 0x8083, {}, SValue::String(QStringLiteral("erin@example.com"))},
               {propset::kAddress, 0x8080, {}, SValue::String(QStringLiteral("Erin (erin@example.com)"))},
               {propset::kAddress, 0x8005, {}, SValue::String(QStringLiteral("Contact, Erin"))}};

    // The expected text has only the DISTRIBUTION LIST record from 0x8053. The member entries
    // under 0x8055 add nothing to either text.
    SMessage& list = contacts.AddMessage();
    list.messageClass = QStringLiteral("IPM.DistList");
    list.subject = QStringLiteral("Team list");
    const QList<QByteArray> members {OneOffEntryId(QStringLiteral("Erin"), QStringLiteral("erin@example.com"))};
    list.named = {{propset::kAddress, 0x8053, {}, SValue::String(QStringLiteral("Team list"))},
                  {propset::kAddress, 0x8055, {}, SValue::MultiBinary(members)}};

    // In the expected text, 0x8205 = 2 reads as "Show As: Busy" and 0x8214 = 8 as "LABEL:
    // Birthday". The true flag 0x8240 gives a record with value 1, and the false flag 0x8244 gives
    // none.
    SMessage& a = b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment")).AddMessage();
    a.messageClass = QStringLiteral("IPM.Appointment");
    a.subject = QStringLiteral("Planning meeting");
    a.named = {{propset::kAppointment, 0x820D, {}, SValue::Time(kTime)},
               {propset::kAppointment, 0x820E, {}, SValue::Time(kTime.addSecs(3600))},
               {propset::kAppointment, 0x8208, {}, SValue::String(QStringLiteral("Room 4"))},
               {propset::kAppointment, 0x8205, {}, SValue::Int32(2)},
               {propset::kAppointment, 0x8214, {}, SValue::Int32(8)},
               {propset::kAppointment, 0x8240, {}, SValue::Bool(true)},
               {propset::kAppointment, 0x8244, {}, SValue::Bool(false)}};

    // This message has no properties beyond its class. GetItemKind still makes it an appointment,
    // so its text is only the default Show As and LABEL records, and its start is 0.
    SMessage& m = b.Top().AddFolder(QStringLiteral("Calendar 2"), QStringLiteral("IPF.Appointment")).AddMessage();
    m.messageClass = QStringLiteral("IPM.Schedule.Meeting.Request");
    m.subject = QStringLiteral("Invitation");

    // The due date is added before the start date, yet START DATE comes first in the expected
    // text. The formatter fixes the order, not the property list.
    SMessage& k = b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")).AddMessage();
    k.messageClass = QStringLiteral("IPM.Task");
    k.subject = QStringLiteral("Write the report");
    k.named = {{propset::kTask, 0x8105, {}, SValue::Time(kTime.addDays(3))},
               {propset::kTask, 0x8104, {}, SValue::Time(kTime)},
               {propset::kTask, 0x811F, {}, SValue::String(QStringLiteral("Owner O."))}};

    SMessage& j = b.Top().AddFolder(QStringLiteral("Journal"), QStringLiteral("IPF.Journal")).AddMessage();
    j.messageClass = QStringLiteral("IPM.Activity");
    j.subject = QStringLiteral("Phone call");
    // The plain 0x3A16 value becomes the COMPANY record next to the journal's named properties.
    j.props = {{0x3A16, SValue::String(QStringLiteral("Acme Ltd"))}};
    j.named = {{propset::kLog, 0x8712, {}, SValue::String(QStringLiteral("Phone call"))},
               {propset::kLog, 0x8706, {}, SValue::Time(kTime)},
               {propset::kLog, 0x8708, {}, SValue::Time(kTime.addSecs(600))}};

    // Format returns empty text for mail and sticky notes. These two items only check the kind and
    // its kind word.
    SMessage& n = b.Top().AddFolder(QStringLiteral("Inbox")).AddMessage();
    n.subject = QStringLiteral("Plain mail");
    n.body = QStringLiteral("Hello");
    SMessage& s = b.Top().AddFolder(QStringLiteral("Notes"), QStringLiteral("IPF.StickyNote")).AddMessage();
    s.messageClass = QStringLiteral("IPM.StickyNote");
    s.subject = QStringLiteral("Sticky");
    return b;
}

// Builds the export-mode form of one record, the same shape AppendTextRecord gives when its last
// argument is true.
QString Rec(const char* label, const QString& value)
{
    return QStringLiteral("<ITEM>") + QString::fromLatin1(label) + QStringLiteral(" : ") + value + QStringLiteral("</ITEM>\r\n");
}

} // namespace

TEST_P(ItemRecordsStoreTest, BuiltStoreItems)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.pst"));
    // The Permutative encoding is fixed here; the layout comes from the test parameter.
    ASSERT_TRUE(ItemsStore().Write(path, GetParam(), EStoreEncoding::Permutative));
    const QList<Item> items = ReadItems(path);
    ASSERT_EQ(items.size(), 8);
    // The export-mode value of kTime is its FILETIME as a decimal string; several records below
    // share this value.
    const QString ft = QString::number(FileTime(kTime));

    const Item* contact = Find(items, QStringLiteral("Erin Contact"));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->kind, kItemContact);
    // The order of the expected records is the formatter's: FILE UNDER first and BIRTHDAY last,
    // which is not the order in which the props were added.
    EXPECT_EQ(contact->exported,
              Rec("FILE UNDER", QStringLiteral("Contact, Erin")) + Rec("EMAIL1 DISPLAY NAME", QStringLiteral("Erin (erin@example.com)"))
                  + Rec("EMAIL1 EMAIL ADDRESS", QStringLiteral("erin@example.com"))
                  + Rec("GIVEN NAME", QStringLiteral("Erin"))
                  + Rec("BUSINESS TELEPHONE NUMBER", QStringLiteral("+1 555 0100"))
                  + Rec("OFFICE TELEPHONE NUMBER", QStringLiteral("+1 555 0100")) + Rec("SURNAME", QStringLiteral("Contact"))
                  + Rec("COMPANY NAME", QStringLiteral("Acme Ltd"))
                  + Rec("BIRTHDAY", QString::number(FileTime(1980, 2, 29, 12, 0))));
    // Only the tail of the list text is checked. The birthday appears as a local date, "Fri
    // 02/29/1980 12:00 PM", instead of a number.
    EXPECT_TRUE(contact->listed.endsWith(QStringLiteral("COMPANY NAME : Acme Ltd\r\nBIRTHDAY : Fri 02/29/1980 12:00 PM\r\n")));

    const Item* list = Find(items, QStringLiteral("Team list"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->kind, kItemDistList);
    EXPECT_EQ(list->exported, Rec("DISTRIBUTION LIST", QStringLiteral("Team list")));
    EXPECT_EQ(list->listed, QStringLiteral("DISTRIBUTION LIST : Team list\r\n"));

    const Item* appointment = Find(items, QStringLiteral("Planning meeting"));
    ASSERT_TRUE(appointment);
    EXPECT_EQ(appointment->kind, kItemAppointment);
    // The export text ends with two plain lines without ITEM tags, which name the Show As and
    // LABEL numbers. List mode below drops those lines, the two number records and the flag
    // record, and keeps only times and location.
    EXPECT_EQ(appointment->exported, Rec("START TIME", ft) + Rec("END TIME", QString::number(FileTime(kTime.addSecs(3600))))
                                         + Rec("Location", QStringLiteral("Room 4")) + Rec("Show As", QStringLiteral("2"))
                                         + Rec("LABEL", QStringLiteral("8")) + Rec("Is an online meeting", QStringLiteral("1"))
                                         + QStringLiteral("Show As: Busy\r\nLABEL: Birthday\r\n"));
    EXPECT_EQ(appointment->listed, QStringLiteral("START TIME : Mon 05/06/2024 09:30 AM\r\nEND TIME : Mon 05/06/2024 10:30 AM\r\n"
                                                  "Location : Room 4\r\n"));
    // AppointmentStart equals the START TIME value that this message's export-mode pass read.
    EXPECT_EQ(appointment->appointmentStart, FileTime(kTime));

    const Item* meeting = Find(items, QStringLiteral("Invitation"));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->kind, kItemAppointment);
    EXPECT_EQ(meeting->appointmentStart, 0);
    // A message with no properties still gets both number records with 0, and the plain lines
    // "Free" and "None".
    EXPECT_EQ(meeting->exported, Rec("Show As", QStringLiteral("0")) + Rec("LABEL", QStringLiteral("0"))
                                     + QStringLiteral("Show As: Free\r\nLABEL: None\r\n"));

    const Item* task = Find(items, QStringLiteral("Write the report"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->kind, kItemTask);
    EXPECT_EQ(task->exported, Rec("START DATE", ft) + Rec("DUE DATE", QString::number(FileTime(kTime.addDays(3))))
                                  + Rec("TASK OWNER", QStringLiteral("Owner O.")));
    EXPECT_EQ(task->listed, QStringLiteral("START DATE : Mon 05/06/2024 09:30 AM\r\nDUE DATE : Thu 05/09/2024 09:30 AM\r\n"
                                           "TASK OWNER : Owner O.\r\n"));

    const Item* journal = Find(items, QStringLiteral("Phone call"));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->kind, kItemJournal);
    EXPECT_EQ(journal->exported, Rec("START TIME", ft) + Rec("END TIME", QString::number(FileTime(kTime.addSecs(600))))
                                     + Rec("TYPE DESCRIPTION", QStringLiteral("Phone call"))
                                     + Rec("COMPANY", QStringLiteral("Acme Ltd")));
    // FormatItemRecords turns START TIME and END TIME values from FILETIME numbers into date text
    // and leaves the other two records as they are.
    EXPECT_EQ(FormatItemRecords(journal->exported),
              Rec("START TIME", QStringLiteral("Mon 05/06/2024 09:30 AM")) + Rec("END TIME", QStringLiteral("Mon 05/06/2024 09:40 AM"))
                  + Rec("TYPE DESCRIPTION", QStringLiteral("Phone call")) + Rec("COMPANY", QStringLiteral("Acme Ltd")));

    for (const char* plain : {"Plain mail", "Sticky"}) {
        const Item* item = Find(items, QString::fromLatin1(plain));
        ASSERT_TRUE(item) << plain;
        // The first letter tells the two subjects apart: "Plain mail" expects kItemMail and
        // "Sticky" expects kItemStickyNote. Both kinds map to the word EMAIL.
        EXPECT_EQ(item->kind, plain[0] == 'P' ? kItemMail : kItemStickyNote);
        EXPECT_EQ(GetKindWord(item->kind), QStringLiteral("EMAIL"));
    }
}

// Unicode64 and Ansi32 are the two layouts; each runs BuiltStoreItems once.
INSTANTIATE_TEST_SUITE_P(Layouts, ItemRecordsStoreTest, ::testing::Values(EStoreLayout::Unicode64, EStoreLayout::Ansi32));

// Appointment times and contact addresses of the real stores, against what readpst writes for them.
TEST(ItemRecordsRealStoreTest, MatchReadpst)
{
    REQUIRE_SHARED_FIXTURES();
    // The test is skipped when readpst is not on PATH, so it checks nothing on such machines.
    if (QStandardPaths::findExecutable(QStringLiteral("readpst")).isEmpty())
        GTEST_SKIP() << "readpst is not installed";
    const QDir pstDir(testsupport::FixturesDir() + QStringLiteral("/pst"));
    // The store names are sorted so that the SCOPED_TRACE order is the same on every run.
    const QStringList stores = pstDir.entryList({QStringLiteral("*.pst")}, QDir::Files, QDir::Name);
    if (stores.isEmpty())
        GTEST_SKIP() << "no real stores";
    // Matches DTSTART or DTEND lines, with any parameters before the colon, whose value is a UTC
    // stamp such as 20160802T150000Z. Capture 1 is the keyword and capture 2 is the stamp.
    static const QRegularExpression dateLine(QStringLiteral("^(DTSTART|DTEND)[^:]*:(\\d{8}T\\d{6}Z)"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression emailLine(QStringLiteral("^EMAIL[^:]*:(.+)$"), QRegularExpression::MultilineOption);
    int compared = 0;
    for (const QString& name : stores) {
        SCOPED_TRACE(name.toStdString());
        const QString path = pstDir.filePath(name);
        QTemporaryDir out;
        QProcess readpst;
        readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-o"), out.path(), path});
        // waitForFinished gets 120000 ms, that is two minutes, per store. A timeout fails the test
        // at this store.
        ASSERT_TRUE(readpst.waitForFinished(120000));
        QStringList theirTimes;
        QStringList theirEmails;
        QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // Carriage returns are removed so that "$" in the multiline email pattern matches at
            // each line end without leaving "\r" in the capture.
            const QString text = QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r'));
            if (file.endsWith(QStringLiteral(".calendar"))) {
                for (auto m = dateLine.globalMatch(text); m.hasNext();) {
                    const auto match = m.next();
                    const QDateTime t = QDateTime::fromString(match.captured(2), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
                    // The stamp is parsed, marked as UTC and converted to a FILETIME decimal with
                    // a DTSTART or DTEND prefix. This makes it directly comparable with the
                    // export-mode START TIME and END TIME values collected below.
                    theirTimes.append(match.captured(1) + QLatin1Char(' ')
                                      + QString::number(FileTime(QDateTime(t.date(), t.time(), QTimeZone::utc()))));
                }
            } else if (file.endsWith(QStringLiteral(".contacts"))) {
                for (auto m = emailLine.globalMatch(text); m.hasNext();)
                    theirEmails.append(m.next().captured(1).trimmed());
            }
        }
        QStringList ourTimes;
        QStringList ourEmails;
        for (const Item& item : ReadItems(path)) {
            // Every item's text must count as many records as it has "<ITEM>" marks.
            EXPECT_EQ(CountItemRecords(item.exported), int(item.exported.count(QStringLiteral("<ITEM>"))));
            if (item.kind == kItemAppointment) {
                if (const auto start = RecordValue(item.exported, QStringLiteral("START TIME")))
                    ourTimes.append(QStringLiteral("DTSTART ") + *start);
                if (const auto end = RecordValue(item.exported, QStringLiteral("END TIME")))
                    ourTimes.append(QStringLiteral("DTEND ") + *end);
                // The start the exporter reports must equal the START TIME record, or 0 when the
                // record is missing.
                EXPECT_EQ(RecordValue(item.exported, QStringLiteral("START TIME")).value_or(QStringLiteral("0")),
                          QString::number(item.appointmentStart));
            } else if (item.kind == kItemContact) {
                if (const auto email = RecordValue(item.exported, QStringLiteral("EMAIL1 EMAIL ADDRESS")))
                    ourEmails.append(*email);
            }
        }
        // Both sides are sorted because readpst's file walk and the store's message order need not
        // agree; only the lists' contents are compared.
        ourTimes.sort();
        theirTimes.sort();
        ourEmails.sort();
        theirEmails.sort();
        EXPECT_EQ(ourTimes, theirTimes);
        EXPECT_EQ(ourEmails, theirEmails);
        // Only readpst's entries are counted. The final check fails if, across all stores, readpst
        // wrote no times and no addresses, because then nothing was compared.
        compared += int(theirTimes.size() + theirEmails.size());
    }
    EXPECT_GT(compared, 0);
}
