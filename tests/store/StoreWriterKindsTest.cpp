// Contacts, appointments, tasks, journal entries and distribution lists: message classes and named properties.

#include "support/StoreWriterTools.h"

#include "store/writer/StoreBuilder.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace storewriter;
using namespace storewritertest;

namespace {

// One folder per item kind, each with its container class and a single message carrying a message
// class, plain tagged properties and named properties. A named entry gives a property set, a
// numeric id, a string name and a value; entries with a numeric id leave the name empty.
CStoreBuilder KindsStore()
{
    CStoreBuilder b;
    // The time is in UTC, so readpst writes it with a trailing Z, as the expected strings below
    // show.
    const QDateTime t(QDate(2024, 5, 6), QTime(9, 30), QTimeZone::utc());
    SFolder& contacts = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact"));
    SMessage& c = contacts.AddMessage();
    c.messageClass = QStringLiteral("IPM.Contact");
    c.subject = QStringLiteral("Erin Contact");
    c.props = {{0x3001, SValue::String(QStringLiteral("Erin Contact"))},
               {0x3A06, SValue::String(QStringLiteral("Erin"))},
               {0x3A11, SValue::String(QStringLiteral("Contact"))},
               {0x3A16, SValue::String(QStringLiteral("Acme Ltd"))},
               {0x3A08, SValue::String(QStringLiteral("+1 555 0100"))}};
    // The last entry has id 0 and a string name instead, in the public-strings set.
    c.named = {{propset::kAddress, 0x8083, {}, SValue::String(QStringLiteral("erin@example.com"))},
               {propset::kAddress, 0x8080, {}, SValue::String(QStringLiteral("Erin (erin@example.com)"))},
               {propset::kAddress, 0x8005, {}, SValue::String(QStringLiteral("Contact, Erin"))},
               {propset::kPublicStrings, 0, QStringLiteral("x-custom-label"), SValue::String(QStringLiteral("vip"))}};

    SMessage& list = contacts.AddMessage();
    list.messageClass = QStringLiteral("IPM.DistList");
    list.subject = QStringLiteral("Team list");
    list.props = {{0x3001, SValue::String(QStringLiteral("Team list"))}};
    // Members are one-off entry ids built from a display name and an address, and the same list
    // fills two named properties.
    const QList<QByteArray> members {OneOffEntryId(QStringLiteral("Erin"), QStringLiteral("erin@example.com")),
                                     OneOffEntryId(QStringLiteral("Bob"), QStringLiteral("bob@example.com"))};
    list.named = {{propset::kAddress, 0x8053, {}, SValue::String(QStringLiteral("Team list"))},
                  {propset::kAddress, 0x8054, {}, SValue::MultiBinary(members)},
                  {propset::kAddress, 0x8055, {}, SValue::MultiBinary(members)}};

    SMessage& a = b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment")).AddMessage();
    a.messageClass = QStringLiteral("IPM.Appointment");
    a.subject = QStringLiteral("Planning meeting");
    // The second time is one hour after the first, which the readpst test expects as DTEND and
    // pffexport prints for the appointment.
    a.named = {{propset::kAppointment, 0x820D, {}, SValue::Time(t)},
               {propset::kAppointment, 0x820E, {}, SValue::Time(t.addSecs(3600))},
               {propset::kAppointment, 0x8208, {}, SValue::String(QStringLiteral("Room 4"))},
               {propset::kAppointment, 0x8205, {}, SValue::Int32(2)}};

    SMessage& k = b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")).AddMessage();
    k.messageClass = QStringLiteral("IPM.Task");
    k.subject = QStringLiteral("Write the report");
    // The second time lies three days after t, which the pffexport test looks for in the task
    // text, along with 0.5 printed in exponent form.
    k.named = {{propset::kTask, 0x8104, {}, SValue::Time(t)},
               {propset::kTask, 0x8105, {}, SValue::Time(t.addDays(3))},
               {propset::kTask, 0x8101, {}, SValue::Int32(1)},
               {propset::kTask, 0x8102, {}, SValue::Double(0.5)}};

    SMessage& j = b.Top().AddFolder(QStringLiteral("Journal"), QStringLiteral("IPF.Journal")).AddMessage();
    // The message class differs from the folder's container class, and pffexport names the
    // exported item after the message class.
    j.messageClass = QStringLiteral("IPM.Activity");
    j.subject = QStringLiteral("Phone call with Erin");
    j.named = {{propset::kLog, 0x8700, {}, SValue::String(QStringLiteral("Phone call"))},
               {propset::kLog, 0x8706, {}, SValue::Time(t)},
               {propset::kLog, 0x8708, {}, SValue::Time(t.addSecs(600))},
               {propset::kLog, 0x8707, {}, SValue::Int32(10)}};
    return b;
}

// SetUp writes the store into a new temporary directory before each test, so the two tests never
// share a file, and the directory is removed with the fixture.
class StoreWriterKinds : public testing::TestWithParam<SCombo>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = m_dir.filePath(QStringLiteral("kinds.pst"));
        // A failed write is fatal in SetUp, so the test body does not run.
        ASSERT_TRUE(KindsStore().Write(m_store, GetParam().layout, GetParam().encoding));
    }

    QTemporaryDir m_dir;
    QString m_store;
};

// readpst turns contacts into vCards and appointments into iCalendar, reading the named properties.
TEST_P(StoreWriterKinds, ReadpstResolvesNamedProperties)
{
    // The tool may be absent, so the test is skipped instead of failing.
    if (FindTool(QStringLiteral("readpst")).isEmpty())
        GTEST_SKIP() << "readpst is not installed";
    const SReaderOutput out = RunReadpst(m_store, m_dir.path());
    // The tool's log is printed when it did not run or exited with an error.
    ASSERT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();

    const QByteArray card = out.files.value(out.FileContaining("BEGIN:VCARD", QStringLiteral("Personal Folders/Contacts/")));
    EXPECT_TRUE(card.contains("EMAIL:erin@example.com")) << card.toStdString();
    EXPECT_TRUE(card.contains("ORG:Acme Ltd"));
    // The comma in the named display value is escaped with a backslash, as vCard text requires.
    EXPECT_TRUE(card.contains("FN:Contact\\, Erin"));

    const QByteArray event = out.files.value(out.FileContaining("BEGIN:VEVENT", QStringLiteral("Personal Folders/Calendar/")));
    EXPECT_TRUE(event.contains("SUMMARY:Planning meeting")) << event.toStdString();
    // Start is t itself and end one hour later, both written as UTC date-times.
    EXPECT_TRUE(event.contains("DTSTART;VALUE=DATE-TIME:20240506T093000Z"));
    EXPECT_TRUE(event.contains("DTEND;VALUE=DATE-TIME:20240506T103000Z"));
    EXPECT_TRUE(event.contains("LOCATION:Room 4"));

    const QByteArray journal = out.files.value(out.FileContaining("BEGIN:VJOURNAL", QStringLiteral("Personal Folders/Journal/")));
    EXPECT_TRUE(journal.contains("SUMMARY:Phone call with Erin")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("DTSTART;VALUE=DATE-TIME:20240506T093000Z"));
}

// pffexport classifies items by message class and prints the task, appointment and list fields.
TEST_P(StoreWriterKinds, PffexportClassifiesItemsAndReadsTheirFields)
{
    if (FindTool(QStringLiteral("pffexport")).isEmpty())
        GTEST_SKIP() << "pffexport is not installed";
    const SReaderOutput out = RunPffexport(m_store, m_dir.path());
    ASSERT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();

    // pffexport numbers items by their place in the folder, so the distribution list, second in
    // Contacts, is DistributionList00002.
    const QByteArray contact = out.files.value(QStringLiteral("Top of Personal Folders/Contacts/Contact00001/Contact.txt"));
    EXPECT_TRUE(contact.contains("erin@example.com")) << contact.toStdString();
    const QByteArray list = out.files.value(
        QStringLiteral("Top of Personal Folders/Contacts/DistributionList00002/DistributionList.txt"));
    EXPECT_TRUE(list.contains("Team list")) << list.toStdString();
    const QByteArray appointment =
        out.files.value(QStringLiteral("Top of Personal Folders/Calendar/Appointment00001/Appointment.txt"));
    // The appointment text is expected to show the end time, one hour after t.
    EXPECT_TRUE(appointment.contains("May 06, 2024 10:30:00")) << appointment.toStdString();
    EXPECT_TRUE(appointment.contains("Room 4"));
    const QByteArray task = out.files.value(QStringLiteral("Top of Personal Folders/Tasks/Task00001/Task.txt"));
    // Three days after t, the task's second time.
    EXPECT_TRUE(task.contains("May 09, 2024 09:30:00")) << task.toStdString();
    EXPECT_TRUE(task.contains("5.000000e-01"));
    const QByteArray activity = out.files.value(QStringLiteral("Top of Personal Folders/Journal/Activity00001/Activity.txt"));
    EXPECT_TRUE(activity.contains("Phone call with Erin")) << activity.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllLayoutsAndEncodings, StoreWriterKinds, testing::ValuesIn(AllCombos()), ComboName);

} // namespace
