// The exporter's list mode: rows of the list grid (cells, images, colours, the sender and skip rules),
// appointments in the planner, contact cards, and the preview of a converted item, over built stores
// and the fixture stores.
#include "ItemRecordsTestSupport.h"

#include "export/ListModeRows.h"
#include "export/SenderText.h"
#include "export/StoreExporter.h"
#include "store/writer/StoreBuilder.h"
#include "support/Fixtures.h"
#include "support/HostileStores.h"
#include "support/RecoveryRecords.h"
#include "support/StoreMessages.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>

using namespace storewriter;
using itemtest::AddLong;
using itemtest::AddText;

namespace {

// Stands in for the list grid: it keeps every row the exporter adds and counts the clears.
// `columns` starts at kListModeColumns; the narrow-grid test lowers it to 10 to check that each
// row then gets only that many cells.
struct RecordingGrid : IGridCtrl {
    int columns = kListModeColumns;
    QList<CGridRow> rows;
    // Counts RemoveAll calls, so a test can check that a listing clears the grid once before
    // adding its rows.
    int removals = 0;

    int GetColumnCount() const override { return columns; }
    void AddRow(const CGridRow& row) override { rows.append(row); }
    void RemoveAll() override
    {
        rows.clear();
        ++removals;
    }
    // Walks the rows in order and returns the first whose subject cell matches. When none does, it
    // records a non-fatal failure and returns a static empty row of kListModeColumns cells instead
    // of null, so the caller's chained GetItem calls still have a row to read.
    const CGridRow* BySubject(const QString& subject) const
    {
        for (const CGridRow& r : rows)
            if (r.GetItem(kCellSubject)->text == subject)
                return &r;
        ADD_FAILURE() << "no row " << subject.toStdString();
        static const CGridRow none(kListModeColumns);
        return &none;
    }
    // Gives the subject texts in the order the rows were added, so a test can compare both which
    // rows were listed and their order with one QStringList.
    QStringList Subjects() const
    {
        QStringList s;
        for (const CGridRow& r : rows)
            s << r.GetItem(kCellSubject)->text;
        return s;
    }
};

// Keeps every appointment handed to the planner and every date the planner is moved to. The
// conversion test uses `dates` to see an appointment's start, and `appointments` to see that
// converting adds none.
struct RecordingPlanner : IPlannerCtrl {
    QList<CAppointment> appointments;
    QList<QDateTime> dates;
    void AddAppointment(const CAppointment& a) override { appointments.append(a); }
    void SetDate(const QDateTime& local) override { dates.append(local); }
};

// Keeps the card texts and counts the clears, as RecordingGrid does for rows, so tests can see
// both stale cards going and new ones arriving.
struct RecordingCards : ICardGrid {
    QStringList cards;
    int removals = 0;
    void AddCell(const QString& text) override { cards.append(text); }
    void RemoveAll() override
    {
        cards.clear();
        ++removals;
    }
};

// Logs each preview call as a tag, followed by "|" and the path or text where the call passes one.
// A test can then check the order and the arguments in one list. `attachments` and `itemText` keep
// the last values passed.
struct RecordingPreview : IItemPreview {
    QStringList calls;
    QStringList attachments;
    QString itemText;
    void NavigateTo(const QString& path) override { calls << QStringLiteral("Navigate|") + path; }
    void ShowRtfFile(const QString& path) override { calls << QStringLiteral("Rtf|") + path; }
    void SetAttachments(const QStringList& names) override
    {
        calls << QStringLiteral("Attachments");
        attachments = names;
    }
    void SetTo(const QString& text) override { calls << QStringLiteral("To|") + text; }
    void SetItemText(const QString& text) override
    {
        calls << QStringLiteral("ItemText");
        itemText = text;
    }
};

// The delivery time that every Mail gets. kWhenText is the text the row tests expect for it:
// weekday, month/day/year and 12-hour time, without seconds.
const QDateTime kWhen(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
const QString kWhenText = QStringLiteral("Thu 03/04/2021 05:06 AM");

// Adds a message with the given subject, a fixed sender name and address, the delivery time kWhen
// and one recipient named Bob. It returns the message by reference, so a test can change its
// class, flags, properties or body afterwards.
SMessage& Mail(SFolder& folder, const QString& subject)
{
    SMessage& m = folder.AddMessage();
    m.subject = subject;
    m.senderName = QStringLiteral("Ann Sender");
    m.senderEmail = QStringLiteral("ann@example.org");
    m.deliveryTime = kWhen;
    m.recipients.append({QStringLiteral("Bob"), QStringLiteral("bob@example.org"), 1});
    return m;
}

// Builds on Mail: sets the appointment class and adds two named properties in the appointment set.
// 0x820D carries the start and 0x820E the end, as the planner tests read them back as start and
// end. A message of this class without them gets no planner entry.
SMessage& Appointment(SFolder& folder, const QString& subject, const QDateTime& start, const QDateTime& end)
{
    SMessage& a = Mail(folder, subject);
    a.messageClass = QStringLiteral("IPM.Appointment");
    a.named.append({propset::kAppointment, 0x820D, {}, SValue::Time(start)});
    a.named.append({propset::kAppointment, 0x820E, {}, SValue::Time(end)});
    return a;
}

using FoundMessage = testsupport::FolderMessage;

// Each test gets a fresh temporary work folder and an exporter wired to the recording planner,
// card grid and preview. The list grid itself is passed on each ProcessFolder call, or set with
// SetListGrid.
class ListModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The work folder is given with a trailing slash; the preview test checks that the RTF
        // file path starts with GetWorkFolder().
        ASSERT_TRUE(work.isValid());
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        exporter.SetCalendar(&planner);
        exporter.SetCardGrid(&cards);
        exporter.SetPreviewView(&preview);
    }

    // Builds the store in memory, in Unicode64 layout with permutative encoding unless told
    // otherwise, and opens it from memory. Any StoreError other than None fails the test.
    void Open(const CStoreBuilder& b, EStoreLayout layout = EStoreLayout::Unicode64,
              EStoreEncoding encoding = EStoreEncoding::Permutative)
    {
        ASSERT_EQ(exporter.OpenStoreMemory(b.Build(layout, encoding)), store::StoreError::None);
    }

    // Turns a folder name into its node id. 0 means not found: it raises a non-fatal failure and
    // passes the 0 on to the caller.
    quint32 Folder(const QString& name) const
    {
        const quint32 nid = testsupport::FolderNamed(exporter, name);
        EXPECT_NE(nid, 0u) << "no folder " << name.toStdString();
        return nid;
    }

    // Gives the messages the folder walk finds, with each one's node id, data block id and subnode
    // block id. Tests line these up with the row payloads.
    QList<FoundMessage> Messages(const QString& folder) { return Messages(Folder(folder)); }
    QList<FoundMessage> Messages(quint32 folder) { return testsupport::FolderMessages(exporter, folder); }

    // Lists a folder into the fixture grid. View mode 0 makes rows;
    // CStoreExporter::kContactsViewMode makes cards instead.
    void List(const QString& folder, int viewMode = 0)
    {
        exporter.ProcessFolder(Folder(folder), &grid, viewMode);
    }

    QTemporaryDir work;
    itemtest::TestExporter exporter;
    RecordingGrid grid;
    RecordingPlanner planner;
    RecordingCards cards;
    RecordingPreview preview;
};

} // namespace

// ---- the sender rule ---------------------------------------------------------------------------

TEST(ListSender, SlashCasesGoToTheHeadersThenTheAlternativeAddressThenTheName)
{
    // Each case builds a property list holding only the fields it names. The name goes in 0x0C1A,
    // the address in 0x0C1F, the transport headers in 0x007D and the alternative address in
    // 0x8235. The cases show the rule. With no slash, the name and address join as Name<address>
    // with no blank, and an address alone goes in angle brackets. A slash sends the case to the
    // alternative address (if its @ is not first), then to the headers' From without quotes, then
    // to the name as it stands.
    QTemporaryDir work;
    const QString folder = work.path() + QLatin1Char('/');
    // The slashes in this address are what send a case down the slash road.
    const QString x500 = QStringLiteral("/O=ORG/OU=SITE/CN=RECIPIENTS/CN=ANN");
    const QString headers = QStringLiteral("From: \"Ann Q. Sender\" <ann@example.org>\r\nSubject: s\r\n\r\n");
    struct Case {
        const char* what;
        QString name, address, headers, alternative, expected;
    } cases[] = {
        {"name alone", QStringLiteral("Ann"), {}, {}, {}, QStringLiteral("Ann")},
        {"name and address, no blank", QStringLiteral("Ann"), QStringLiteral("ann@example.org"), {}, {},
         QStringLiteral("Ann<ann@example.org>")},
        {"address alone", {}, QStringLiteral("ann@example.org"), {}, {}, QStringLiteral("<ann@example.org>")},
        {"X.500 address: the headers' sender without quotes", QStringLiteral("Ann"), x500, headers, {},
         QStringLiteral("Ann Q. Sender <ann@example.org>")},
        {"X.500 address: the alternative address wins over the headers", QStringLiteral("Ann"), x500, headers,
         QStringLiteral("ann.smtp@example.org"), QStringLiteral("ann.smtp@example.org")},
        {"X.500 address: an alternative with its @ first is no address", QStringLiteral("Ann"), x500, {},
         QStringLiteral("@example.org"), QStringLiteral("Ann")},
        {"X.500 address without headers: the name", QStringLiteral("Ann"), x500, {}, {}, QStringLiteral("Ann")},
        {"X.500 address, headers naming no sender: the name", QStringLiteral("Ann"), x500,
         QStringLiteral("Subject: s\r\n\r\n"), {}, QStringLiteral("Ann")},
        {"headers whose sender has a slash: the name", QStringLiteral("Ann"), x500,
         QStringLiteral("From: a/b@example.org\r\n\r\n"), {}, QStringLiteral("Ann")},
        {"a slash in the name itself, headers give the sender", QStringLiteral("Sales/Support"), {}, headers, {},
         QStringLiteral("Ann Q. Sender <ann@example.org>")},
        {"a slash in the name and nothing else: the name as it is", QStringLiteral("Sales/Support"), {}, {}, {},
         QStringLiteral("Sales/Support")},
        {"quotes go only on the slash road", QStringLiteral("\"Ann\""), QStringLiteral("ann@example.org"), {}, {},
         QStringLiteral("\"Ann\"<ann@example.org>")},
    };
    for (const Case& c : cases) {
        CPropList list;
        if (!c.name.isEmpty())
            AddText(list, 0x0C1A, c.name);
        if (!c.address.isEmpty())
            AddText(list, 0x0C1F, c.address);
        if (!c.headers.isEmpty())
            AddText(list, 0x007D, c.headers);
        if (!c.alternative.isEmpty())
            AddText(list, 0x8235, c.alternative);
        // GetSenderText is handed the work folder because the headers are read through it. The
        // check after the loop shows that no file is left there.
        EXPECT_EQ(GetSenderText(list, folder), c.expected) << c.what;
    }
    // The headers' reading leaves nothing behind in the work folder.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// ---- rows --------------------------------------------------------------------------------------

TEST(ListRows, SkipRuleNeedsNoSenderNoSubjectAndNoTime)
{
    // A row is skipped only when the sender, subject prefix, subject and delivery text are all
    // empty. The cases show that any one of them alone, even a bare "RE: " prefix, keeps the row.
    struct Case {
        QString from, prefix, subject, time;
        bool skipped;
    } cases[] = {
        {{}, {}, {}, {}, true},
        {QStringLiteral("Ann"), {}, {}, {}, false},
        {{}, QStringLiteral("RE: "), {}, {}, false},
        {{}, {}, QStringLiteral("s"), {}, false},
        {{}, {}, {}, kWhenText, false},
    };
    for (const Case& c : cases) {
        ListRowValues v;
        v.from = c.from;
        v.subjectPrefix = c.prefix;
        v.subject = c.subject;
        v.deliveryTime = c.time;
        EXPECT_EQ(IsEmptyListRow(v), c.skipped) << c.from.toStdString() << c.subject.toStdString();
    }
}

// The table ties class, message flags, importance and recovery to images and colours. Flag 0x01
// (read) drops the grey back colour and, for mail, turns kind image 0 into 1. Flag 0x10 adds
// attachment image 5. Importance 0 gives image 3 and 2 gives image 2, while 1 and the out-of-range
// 5 give none. Recovery turns the text red and the status "Lost/Deleted". An empty or unknown
// class counts as mail, and task, appointment and sticky note keep their kind images 7, 8 and 10
// whatever the read flag.
TEST(ListRows, ImagesTextAndColoursFollowKindFlagsImportanceAndRecovery)
{
    const QColor none;
    const QColor black(Qt::black);
    const QColor red(255, 0, 0);
    const QColor grey(245, 245, 245);
    struct Case {
        const char* what;
        const char* cls;
        qint32 flags;
        qint32 importance;
        bool recovered;
        int importanceImage, kindImage, attachmentImage;
        QColor text, back;
    } cases[] = {
        {"read mail with attachments", "IPM.Note", 0x11, 1, false, -1, 1, 5, black, none},
        {"unread mail", "IPM.Note", 0x00, 1, false, -1, 0, -1, black, grey},
        {"unread task keeps its kind", "IPM.Task", 0x00, 1, false, -1, 7, -1, black, grey},
        {"read task, low importance", "IPM.Task", 0x01, 0, false, 3, 7, -1, black, none},
        {"recovered mail, high importance", "IPM.Note.Custom", 0x01, 2, true, 2, 1, -1, red, none},
        {"importance out of range sets no image", "IPM.Note", 0x01, 5, false, -1, 1, -1, black, none},
        {"an unknown class is mail", "", 0x00, 1, true, -1, 0, -1, red, grey},
        {"appointment", "IPM.Appointment", 0x01, 1, false, -1, 8, -1, black, none},
        {"sticky note", "IPM.StickyNote", 0x01, 1, false, -1, 10, -1, black, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListRowValues v;
        v.messageClass = QString::fromLatin1(c.cls);
        v.messageFlags = c.flags;
        v.importance = c.importance;
        v.from = QStringLiteral("Ann<ann@example.org>");
        v.subjectPrefix = QStringLiteral("RE: ");
        v.subject = QStringLiteral("Plans");
        v.deliveryTime = kWhenText;
        CGridRow row(kListModeColumns);
        // The three numbers go into the node id, data block and subnode block payload cells, in
        // that order; the last argument marks the row as recovered.
        FillListRow(row, v, 0x200024, 0x1234, 0x5678, c.recovered);
        EXPECT_EQ(row.GetItem(kCellImportance)->image, c.importanceImage);
        EXPECT_EQ(row.GetItem(kCellKind)->image, c.kindImage);
        EXPECT_EQ(row.GetItem(kCellAttachment)->image, c.attachmentImage);
        EXPECT_EQ(row.GetItem(kCellFrom)->text, v.from);
        EXPECT_EQ(row.GetItem(kCellSubject)->text, QStringLiteral("RE: Plans"));
        EXPECT_EQ(row.GetItem(kCellDelivery)->text, kWhenText);
        EXPECT_EQ(row.GetItem(kCellStatus)->text, c.recovered ? QStringLiteral("Lost/Deleted") : QString());
        EXPECT_EQ(row.GetItem(kCellNodeId)->payload, std::optional<quint64>(0x200024));
        EXPECT_EQ(row.GetItem(kCellDataBlock)->payload, std::optional<quint64>(0x1234));
        EXPECT_EQ(row.GetItem(kCellSubnodeBlock)->payload, std::optional<quint64>(0x5678));
        // Column 5 carries no id payload; the only payload cells are the three id columns.
        EXPECT_FALSE(row.GetItem(5)->payload.has_value());
        // Text colour is set only on columns 3 to 8 and back colour only on columns 1 to 7. Every
        // other cell keeps an invalid QColor.
        for (int i = 0; i < kListModeColumns; ++i) {
            EXPECT_EQ(row.GetItem(i)->textColour, i >= 3 && i <= 8 ? c.text : none) << i;
            EXPECT_EQ(row.GetItem(i)->backColour, i >= 1 && i <= 7 ? c.back : none) << i;
        }
    }
}

// A 10-column row is filled only up to its size. The data-block cell lies within those 10 and gets
// its payload. The subnode-block cell lies beyond, so GetItem returns nullptr, yet the status cell
// is still written.
TEST(ListRows, AGridWithFewerColumnsGetsTheCellsItHas)
{
    ListRowValues v;
    v.subject = QStringLiteral("s");
    CGridRow row(10);
    FillListRow(row, v, 1, 2, 3, true);
    EXPECT_EQ(row.GetItemCount(), 10);
    EXPECT_EQ(row.GetItem(kCellDataBlock)->payload, std::optional<quint64>(2));
    EXPECT_EQ(row.GetItem(kCellSubnodeBlock), nullptr);
    EXPECT_EQ(row.GetItem(kCellStatus)->text, QStringLiteral("Lost/Deleted"));
}

// The run starts at 10 and steps by 7000: 10, 7010, 14010. The 2,397th value is 10 + 2396·7000 =
// 16772010. One more step would give 16779010, which is past 0xFFFFFF (16777215), so the run wraps
// to 30 and goes on at 7030. Next only reads the colour; Advance moves the run on.
TEST(AppointmentColours, RunStepsBy7000AndWrapsTo30PastTheLastColour)
{
    CAppointmentColourRun run;
    QList<int> colours;
    for (int i = 0; i < 2400; ++i) {
        colours.append(run.Next());
        run.Advance();
    }
    EXPECT_EQ(colours.mid(0, 3), (QList<int>{10, 7010, 14010}));
    EXPECT_EQ(colours.at(2396), 16772010) << "the 2,397th";
    EXPECT_EQ(colours.at(2397), 30) << "the 2,398th";
    EXPECT_EQ(colours.at(2398), 7030);
    // Asking again without using the colour gives the same one.
    EXPECT_EQ(run.Next(), run.Next());
}

// ---- list mode over built stores -------------------------------------------------------------

TEST_F(ListModeTest, MailRowsShowReadStateAttachmentsImportanceAndTheirIds)
{
    // Five messages that name something plus one bare message: the walk finds six, but only five
    // become rows.
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    SMessage& read = Mail(inbox, QStringLiteral("Read with attachment"));
    read.attachments.append({QStringLiteral("a.txt"), QByteArray("data"), QStringLiteral("text/plain"), {}, nullptr});
    SMessage& unread = Mail(inbox, QStringLiteral("Unread"));
    unread.read = false;
    unread.importance = 2;
    unread.props.append({0x003D, SValue::String(QStringLiteral("RE: "))});
    Mail(inbox, QStringLiteral("Low")).importance = 0;
    SMessage& task = Mail(inbox, QStringLiteral("A task"));
    task.messageClass = QStringLiteral("IPM.Task");
    task.read = false;
    SMessage& x500 = Mail(inbox, QStringLiteral("From an X.500 sender"));
    x500.senderEmail = QStringLiteral("/O=ORG/OU=SITE/CN=ANN");
    x500.transportHeaders = QStringLiteral("From: \"Ann Sender\" <ann@example.org>\r\nTo: bob@example.org\r\n\r\n");
    // This message has no subject, sender or time, so the skip rule leaves it out of the grid.
    inbox.AddMessage(); // names nothing: no row
    Open(b);
    const QList<FoundMessage> found = Messages(QStringLiteral("Inbox"));
    ASSERT_EQ(found.size(), 6);

    // A stale row from an earlier listing. The listing must clear it: one RemoveAll on the grid,
    // and one on the cards as well.
    grid.rows.append(CGridRow(kListModeColumns)); // a row of an earlier folder
    List(QStringLiteral("Inbox"));
    EXPECT_EQ(grid.removals, 1);
    EXPECT_EQ(cards.removals, 1);
    // Listing leaves the exporter out of export mode; the Export further down puts it back.
    EXPECT_FALSE(exporter.IsExportMode());
    ASSERT_EQ(grid.Subjects(), (QStringList{QStringLiteral("Read with attachment"), QStringLiteral("RE: Unread"),
                                            QStringLiteral("Low"), QStringLiteral("A task"),
                                            QStringLiteral("From an X.500 sender")}));
    for (int i = 0; i < grid.rows.size(); ++i) {
        const CGridRow& row = grid.rows.at(i);
        EXPECT_EQ(row.GetItemCount(), kListModeColumns);
        // The bare message, added last, is the sixth found. So the five rows line up by index with
        // the first five found messages, and each row carries that message's node id and block
        // ids.
        EXPECT_EQ(row.GetItem(kCellNodeId)->payload, std::optional<quint64>(found[i].nid));
        EXPECT_EQ(row.GetItem(kCellDataBlock)->payload, std::optional<quint64>(found[i].bidData));
        EXPECT_EQ(row.GetItem(kCellSubnodeBlock)->payload, std::optional<quint64>(found[i].bidSub));
        EXPECT_EQ(row.GetItem(kCellDelivery)->text, kWhenText);
        EXPECT_EQ(row.GetItem(kCellStatus)->text, QString());
        EXPECT_EQ(row.GetItem(kCellFrom)->textColour, QColor(Qt::black));
    }
    const CGridRow* r = grid.BySubject(QStringLiteral("Read with attachment"));
    // Without a slash, the sender text is name<address> with no blank. The X.500 sender below
    // comes from the headers' From without quotes, with its blank kept.
    EXPECT_EQ(r->GetItem(kCellFrom)->text, QStringLiteral("Ann Sender<ann@example.org>"));
    EXPECT_EQ(r->GetItem(kCellKind)->image, 1);
    EXPECT_EQ(r->GetItem(kCellAttachment)->image, 5);
    EXPECT_EQ(r->GetItem(kCellImportance)->image, -1);
    EXPECT_FALSE(r->GetItem(kCellSubject)->backColour.isValid());
    r = grid.BySubject(QStringLiteral("RE: Unread"));
    EXPECT_EQ(r->GetItem(kCellKind)->image, 0);
    EXPECT_EQ(r->GetItem(kCellAttachment)->image, -1);
    EXPECT_EQ(r->GetItem(kCellImportance)->image, 2);
    // Unread rows get the grey back colour; the read row above has none.
    EXPECT_EQ(r->GetItem(kCellSubject)->backColour, QColor(245, 245, 245));
    EXPECT_EQ(grid.BySubject(QStringLiteral("Low"))->GetItem(kCellImportance)->image, 3);
    r = grid.BySubject(QStringLiteral("A task"));
    EXPECT_EQ(r->GetItem(kCellKind)->image, 7);
    EXPECT_EQ(r->GetItem(kCellDelivery)->backColour, QColor(245, 245, 245));
    EXPECT_EQ(grid.BySubject(QStringLiteral("From an X.500 sender"))->GetItem(kCellFrom)->text,
              QStringLiteral("Ann Sender <ann@example.org>"));
    EXPECT_TRUE(cards.cards.isEmpty());
    EXPECT_TRUE(planner.appointments.isEmpty());
    EXPECT_TRUE(preview.calls.isEmpty()) << "listing converts nothing";

    // An export afterwards works in export mode again.
    QTemporaryDir out;
    // After a listing, a checked folder exported with Export brings back export mode and writes
    // the folder's files under the top-folder path.
    exporter.SetFolderChecked(Folder(QStringLiteral("Inbox")), true);
    EXPECT_EQ(exporter.Export(0, 0, 1, out.path(), 0, 0, QString()), ExportResult::Done);
    EXPECT_TRUE(exporter.IsExportMode());
    EXPECT_EQ(QDir(out.path() + QStringLiteral("/Top of Personal Folders/Inbox")).entryList(QDir::Files).size(), 5);
}

TEST_F(ListModeTest, RecoveredMessagesAreRedAndLostDeleted)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    Mail(f, QStringLiteral("kept"));
    Mail(f, QStringLiteral("lost")).read = false;
    // Covers the other store format: 32-bit ANSI layout with cyclic encoding.
    Open(b, EStoreLayout::Ansi32, EStoreEncoding::Cyclic);
    const QList<FoundMessage> found = Messages(QStringLiteral("F"));
    ASSERT_EQ(found.size(), 2);

    // The recovery tables name both messages, one with a lost mark whose low byte counts.
    ASSERT_TRUE(testsupport::FillRecoveryTables(exporter, Folder(QStringLiteral("F")), found, {0x100, 0x101}));
    // Recovery mode is on for this one listing only. Of the marks 0x100 and 0x101, only 0x101 has
    // a nonzero low byte, so only its message "lost" shows as Lost/Deleted while "kept" stays
    // plain.
    exporter.SetRecoveryMode(true);
    List(QStringLiteral("F"));
    exporter.SetRecoveryMode(false);

    ASSERT_EQ(grid.Subjects(), (QStringList{QStringLiteral("kept"), QStringLiteral("lost")}));
    const CGridRow* kept = grid.BySubject(QStringLiteral("kept"));
    const CGridRow* gone = grid.BySubject(QStringLiteral("lost"));
    EXPECT_EQ(kept->GetItem(kCellStatus)->text, QString());
    EXPECT_EQ(gone->GetItem(kCellStatus)->text, QStringLiteral("Lost/Deleted"));
    // Every cell from the sender to the status is red on the lost row and black on the kept one.
    for (int i = kCellFrom; i <= kCellStatus; ++i) {
        EXPECT_EQ(kept->GetItem(i)->textColour, QColor(Qt::black)) << i;
        EXPECT_EQ(gone->GetItem(i)->textColour, QColor(255, 0, 0)) << i;
    }
    // The lost message was also unread, so its row gets the grey back colour on top of the red
    // text.
    EXPECT_EQ(gone->GetItem(kCellFrom)->backColour, QColor(245, 245, 245)) << "unread as well";
    EXPECT_EQ(gone->GetItem(kCellNodeId)->payload, std::optional<quint64>(found[1].nid));
}

TEST_F(ListModeTest, AppointmentsGoToThePlannerInTheColourRun)
{
    // Two appointments, one plain mail and one appointment-class message without start or end
    // properties. All four get rows, but only the first two reach the planner.
    CStoreBuilder b;
    SFolder& calendar = b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment"));
    const QDateTime start(QDate(2022, 5, 9), QTime(9, 30), QTimeZone::utc());
    Appointment(calendar, QStringLiteral("Review"), start, start.addSecs(5400))
        .props.append({0x003D, SValue::String(QStringLiteral("FW: "))});
    Appointment(calendar, QStringLiteral("Trip"), start.addDays(2), start.addDays(4));
    Mail(calendar, QStringLiteral("Not an appointment"));
    SMessage& noStart = Mail(calendar, QStringLiteral("No start"));
    noStart.messageClass = QStringLiteral("IPM.Appointment");
    Open(b);

    // Reads the process-wide colour run before listing, so the checks below hold wherever earlier
    // tests have left it.
    const int first = NextAppointmentColour();
    List(QStringLiteral("Calendar"));
    EXPECT_EQ(grid.rows.size(), 4) << "every message still has its row";
    EXPECT_EQ(grid.BySubject(QStringLiteral("FW: Review"))->GetItem(kCellKind)->image, 8);
    ASSERT_EQ(planner.appointments.size(), 2) << "an appointment without a start has no place in the planner";
    const CAppointment& review = planner.appointments.at(0);
    // The planner gets the subject without its prefix, while the grid row shows "FW: Review".
    EXPECT_EQ(review.description, QStringLiteral("Review")) << "the subject without its prefix";
    // Start and end reach the planner in local time.
    EXPECT_EQ(review.start, start.toLocalTime());
    EXPECT_EQ(review.end, start.addSecs(5400).toLocalTime());
    EXPECT_FALSE(review.allDay);
    // The review runs 90 minutes within one day, so dateFlags has a single entry, for the start
    // date, with the value 1.
    EXPECT_EQ(review.Flag(start.toLocalTime().date()), 1);
    EXPECT_EQ(review.dateFlags.size(), 1);
    const CAppointment& trip = planner.appointments.at(1);
    EXPECT_EQ(trip.description, QStringLiteral("Trip"));
    EXPECT_EQ(trip.end, start.addDays(4).toLocalTime());

    // Advances a fresh run until it reaches the colour the exporter was about to hand out, at most
    // 5000 steps. It then checks that each appointment took the next colour in turn and that the
    // process's run now stands one past the last.
    CAppointmentColourRun run;
    // The process's run goes on from where it stood, as this run does from the same place.
    for (int i = 0; i < 5000 && run.Next() != first; ++i)
        run.Advance();
    ASSERT_EQ(run.Next(), first);
    for (const CAppointment& a : planner.appointments) {
        EXPECT_EQ(a.background, ColorFromColorRef(quint32(run.Next())));
        run.Advance();
    }
    EXPECT_EQ(NextAppointmentColour(), run.Next());

    // Listing the folder again empties the grid but keeps the planner's appointments.
    List(QStringLiteral("Calendar"));
    EXPECT_EQ(grid.rows.size(), 4);
    EXPECT_EQ(planner.appointments.size(), 4);
}

// The 2,400 appointments are more than the run's 2,397 values before it wraps, so the run must
// wrap once during this listing.
TEST_F(ListModeTest, TheColourRunWrapsTo30WithinOneListing)
{
    // More appointments than the run has colours before it wraps.
    CStoreBuilder b;
    SFolder& calendar = b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment"));
    const QDateTime start(QDate(2023, 1, 2), QTime(8, 0), QTimeZone::utc());
    for (int i = 0; i < 2400; ++i)
        Appointment(calendar, QStringLiteral("A%1").arg(i), start.addSecs(i * 900), start.addSecs(i * 900 + 600));
    Open(b);
    List(QStringLiteral("Calendar"));
    ASSERT_EQ(planner.appointments.size(), 2400);
    int wraps = 0;
    for (int i = 1; i < planner.appointments.size(); ++i) {
        const QColor before = planner.appointments.at(i - 1).background;
        const QColor now = planner.appointments.at(i).background;
        // Rebuilds the COLORREF value from each QColor: red in the low byte, then green, then
        // blue.
        const int previous = before.red() | before.green() << 8 | before.blue() << 16;
        const int colour = now.red() | now.green() << 8 | now.blue() << 16;
        // When the previous colour plus 7000 would pass 0xFFFFFF, the next is 30; otherwise it is
        // exactly 7000 more.
        if (previous + 7000 > 0xFFFFFF) {
            EXPECT_EQ(colour, 30);
            ++wraps;
        } else {
            EXPECT_EQ(colour, previous + 7000);
        }
    }
    EXPECT_EQ(wraps, 1);
}

// The contact has a named property 0x8005 in the address set, a phone number in 0x3A08 and a
// birthday in 0x3A42. The card shows these as "NAME : value" lines, each ending in CRLF. The one
// phone value appears under both the business and the office telephone names.
TEST_F(ListModeTest, ContactsViewMakesACardOfEveryMessage)
{
    CStoreBuilder b;
    SFolder& contacts = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact"));
    SMessage& ann = Mail(contacts, QStringLiteral("Ann Sender"));
    ann.messageClass = QStringLiteral("IPM.Contact");
    ann.named.append({propset::kAddress, 0x8005, {}, SValue::String(QStringLiteral("Sender, Ann"))});
    ann.props.append({0x3A08, SValue::String(QStringLiteral("+1 555 0100"))});
    ann.props.append({0x3A42, SValue::Time(QDateTime(QDate(1980, 7, 1), QTime(12, 0), QTimeZone::utc()))});
    Mail(contacts, QStringLiteral("A mail among the contacts"));
    Open(b);

    // A stale card from an earlier folder. The contacts listing must clear it, since only two
    // cards remain.
    cards.cards << QStringLiteral("a card of an earlier folder");
    List(QStringLiteral("Contacts"), CStoreExporter::kContactsViewMode);
    // The exporter keeps the view mode it was given; kContactsViewMode is 11.
    EXPECT_EQ(exporter.ViewMode(), 11);
    EXPECT_TRUE(grid.rows.isEmpty()) << "the contacts view adds no rows";
    ASSERT_EQ(cards.cards.size(), 2);
    EXPECT_EQ(cards.cards.at(0), QStringLiteral("FILE UNDER : Sender, Ann\r\n"
                                                "BUSINESS TELEPHONE NUMBER : +1 555 0100\r\n"
                                                "OFFICE TELEPHONE NUMBER : +1 555 0100\r\n"
                                                "BIRTHDAY : Tue 07/01/1980 12:00 PM\r\n"));
    // The plain mail still gets a card, and it is empty because it has none of the contact fields.
    EXPECT_EQ(cards.cards.at(1), QString()) << "a mail has none of the contact's fields";

    // Another view mode lists the same folder as rows again.
    List(QStringLiteral("Contacts"));
    EXPECT_TRUE(cards.cards.isEmpty());
    EXPECT_EQ(grid.rows.size(), 2);
}

TEST_F(ListModeTest, GuardsCancelAndANarrowGrid)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    for (int i = 0; i < 4; ++i)
        Mail(f, QStringLiteral("m%1").arg(i));
    Open(b);
    const QList<FoundMessage> found = Messages(QStringLiteral("F"));
    ASSERT_EQ(found.size(), 4);
    qint64 offset = 0, size = 0;
    // Finds the file offset and size of the first message's data block through the block index, so
    // ListMessage can be called directly with good and bad values.
    ASSERT_TRUE(exporter.LookupBlock(qint64(exporter.BlockIndexRoot()), qint64(found[0].bidData), offset, size));

    // A block too large, of negative size, or beyond the end of the store gives nothing.
    exporter.SetListGrid(&grid);
    // The three bad calls use a size of 0x10001, a size of -1, and an offset at the file's end.
    // Each returns false and adds no row; the call with the looked-up values then lists m0.
    EXPECT_FALSE(exporter.ListMessage(offset, 0x10001, found[0].bidData, found[0].bidSub, found[0].nid, 0));
    EXPECT_FALSE(exporter.ListMessage(offset, -1, found[0].bidData, found[0].bidSub, found[0].nid, 0));
    EXPECT_FALSE(exporter.ListMessage(qint64(exporter.Reader().FileSize()), size, found[0].bidData, found[0].bidSub,
                                      found[0].nid, 0));
    EXPECT_TRUE(grid.rows.isEmpty());
    EXPECT_TRUE(exporter.ListMessage(offset, size, found[0].bidData, found[0].bidSub, found[0].nid, 0));
    EXPECT_EQ(grid.Subjects(), QStringList{QStringLiteral("m0")});

    // A cancel once two rows stand ends the listing; the next listing starts afresh.
    struct Ask {
        // Returns nonzero once the grid holds two rows. The listing stops there with m0 and m1;
        // m0's earlier row is gone because each listing clears the grid first.
        static quint8 AfterTwoRows(void* arg) { return static_cast<RecordingGrid*>(arg)->rows.size() >= 2; }
    };
    exporter.SetCancelCallback(&Ask::AfterTwoRows, &grid);
    List(QStringLiteral("F"));
    EXPECT_EQ(grid.Subjects(), (QStringList{QStringLiteral("m0"), QStringLiteral("m1")}));
    // With the callback cleared, the next listing clears the grid and adds all four messages.
    exporter.SetCancelCallback(nullptr, nullptr);
    List(QStringLiteral("F"));
    EXPECT_EQ(grid.rows.size(), 4);

    // A grid with fewer columns than list mode writes gets rows with the cells it has.
    RecordingGrid narrow;
    // Rows in a 10-column grid get 10 cells, with the data-block payload still in place.
    narrow.columns = 10;
    exporter.ProcessFolder(Folder(QStringLiteral("F")), &narrow, 0);
    ASSERT_EQ(narrow.rows.size(), 4);
    EXPECT_EQ(narrow.rows.at(0).GetItemCount(), 10);
    EXPECT_EQ(narrow.rows.at(0).GetItem(kCellDataBlock)->payload, std::optional<quint64>(found[0].bidData));
}

// The conversion's list-mode step: the preview shows the composed message (or its RTF body), its
// attachment names and To, and an item's text; an appointment moves the planner to its start.
TEST_F(ListModeTest, ConvertingInListModeFillsThePreview)
{
    // Four messages that take the four preview paths: an HTML body with an attachment, an RTF
    // body, an appointment and a contact.
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    SMessage& html = Mail(f, QStringLiteral("Html"));
    html.html = QStringLiteral("<html><body><p>Hello</p></body></html>");
    html.attachments.append({QStringLiteral("notes.txt"), QByteArray("n"), QStringLiteral("text/plain"), {}, nullptr});
    SMessage& rtf = Mail(f, QStringLiteral("Rtf"));
    rtf.rtf = QByteArray("{\\rtf1\\ansi Rich\\par}");
    const QDateTime start(QDate(2022, 5, 9), QTime(9, 30), QTimeZone::utc());
    Appointment(f, QStringLiteral("Meeting"), start, start.addSecs(3600));
    SMessage& contact = Mail(f, QStringLiteral("Contact"));
    contact.messageClass = QStringLiteral("IPM.Contact");
    contact.named.append({propset::kAddress, 0x8005, {}, SValue::String(QStringLiteral("Doe, Jo"))});
    Open(b);
    const QList<FoundMessage> found = Messages(QStringLiteral("F"));
    ASSERT_EQ(found.size(), 4);
    // Clears the preview log before each conversion, so each check sees the calls of one
    // conversion only.
    const auto convert = [&](int i) {
        preview.calls.clear();
        return exporter.ConvertMessage(found[i].nid, found[i].bidData, found[i].bidSub);
    };

    // In export mode the preview is left alone.
    convert(0);
    // No list grid has been set yet, so the exporter is in export mode and the preview gets no
    // calls.
    EXPECT_TRUE(preview.calls.isEmpty());

    // Setting a list grid puts ConvertMessage in list mode. The returned path is the one navigated
    // to, followed by the attachment names and the To line, which holds the recipient name Bob.
    exporter.SetListGrid(&grid);
    const QString eml = convert(0);
    ASSERT_FALSE(eml.isEmpty());
    EXPECT_EQ(preview.calls, (QStringList{QStringLiteral("Navigate|") + eml, QStringLiteral("Attachments"),
                                          QStringLiteral("To|Bob")}));
    EXPECT_EQ(preview.attachments, QStringList{QStringLiteral("notes.txt")});

    // The RTF body goes to a .Rtf file in the work folder shown through ShowRtfFile, with the same
    // three calls in all.
    convert(1);
    ASSERT_EQ(preview.calls.size(), 3);
    EXPECT_TRUE(preview.calls.at(0).startsWith(QStringLiteral("Rtf|") + exporter.GetWorkFolder())) << preview.calls.at(0).toStdString();
    EXPECT_TRUE(preview.calls.at(0).endsWith(QStringLiteral(".Rtf")));

    // An appointment shows its start and end as item text and moves the planner to its start in
    // local time. It does not add an appointment.
    convert(2);
    EXPECT_EQ(preview.calls.last(), QStringLiteral("ItemText"));
    EXPECT_EQ(preview.itemText, QStringLiteral("START TIME : Mon 05/09/2022 09:30 AM\r\nEND TIME : Mon 05/09/2022 10:30 AM\r\n"));
    EXPECT_EQ(planner.dates, QList<QDateTime>{start.toLocalTime()});
    EXPECT_TRUE(planner.appointments.isEmpty()) << "only listing adds appointments";

    // A contact shows its FILE UNDER line as item text and leaves the planner's date alone.
    convert(3);
    EXPECT_EQ(preview.itemText, QStringLiteral("FILE UNDER : Doe, Jo\r\n"));
    EXPECT_EQ(planner.dates.size(), 1);
}

// ---- the fixture stores ------------------------------------------------------------------------

// Every message of every folder of the public stores gets its row, unless it names nothing, with the
// subject and ids the full reading gives.
TEST_F(ListModeTest, FixtureStoresListEveryMessageThatNamesSomething)
{
    REQUIRE_SHARED_FIXTURES();
    // Every .pst and .ost file in the fixtures' pst folder; there must be at least one.
    const QStringList stores = QDir(testsupport::FixturesDir() + QStringLiteral("/pst"))
                                   .entryList({QStringLiteral("*.pst"), QStringLiteral("*.ost")}, QDir::Files);
    ASSERT_FALSE(stores.isEmpty());
    int listed = 0;
    for (const QString& name : stores) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(exporter.OpenStore(testsupport::FixturesDir() + QStringLiteral("/pst/") + name),
                  store::StoreError::None);
        for (const store::StoreFolder& folder : exporter.StoreFolders()) {
            const QList<FoundMessage> found = Messages(folder.nid);
            QStringList expected;
            QList<quint64> nids;
            // Builds the expected list separately: it reads each found node's properties and
            // applies the same skip rule. The grid must then hold exactly those subjects, in walk
            // order.
            for (const FoundMessage& m : found) {
                CPropList props;
                CSubnodeTable subnodes;
                exporter.Reader().ReadNode(quint32(m.nid), props, subnodes);
                const ListRowValues v = ReadListRowValues(props, exporter.GetWorkFolder());
                if (!IsEmptyListRow(v)) {
                    expected << v.subjectPrefix + v.subject;
                    nids << m.nid;
                }
            }
            // Each ProcessFolder clears the grid first, so it holds only this folder's rows.
            exporter.ProcessFolder(folder.nid, &grid, 0);
            EXPECT_EQ(grid.Subjects(), expected) << folder.name.toStdString();
            // Stops at the shorter list, so a length mismatch, already reported above, cannot
            // index past either list.
            for (int i = 0; i < qMin(grid.rows.size(), nids.size()); ++i)
                EXPECT_EQ(grid.rows.at(i).GetItem(kCellNodeId)->payload, std::optional<quint64>(nids[i]));
            listed += grid.rows.size();
        }
        exporter.CloseStore();
    }
    EXPECT_GT(listed, 0);
}

// Damaged copies of the stores (cut short, a byte changed in a page or a block) list quietly: every
// row belongs to a message the folder walk found, and nothing breaks.
TEST_F(ListModeTest, DamagedStoresListOnlyTheirOwnMessages)
{
    // Small built stores in both layouts, plus sample1.pst when the fixtures are present.
    QList<std::pair<QString, QByteArray>> stores;
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64})
        stores.append({QStringLiteral("built %1").arg(int(layout)), testsupport::SmallStore(layout, EStoreEncoding::Cyclic)});
    if (!testsupport::FixturesDir().isEmpty()) {
        QFile file(testsupport::FixturesDir() + QStringLiteral("/pst/sample1.pst"));
        if (file.open(QIODevice::ReadOnly))
            stores.append({QStringLiteral("sample1.pst"), file.readAll()});
    }
    int opened = 0;
    for (const auto& [name, pristine] : stores) {
        // Damaged copies that fail to open are skipped. `opened` counts those that do open, and at
        // least one must.
        for (const quint32 seed : {1u, 2u}) {
            for (const auto& [what, damaged] : testsupport::DamagedCopies(pristine, seed, 4, 4)) {
                SCOPED_TRACE((name + QLatin1Char(' ') + what).toStdString());
                if (exporter.OpenStoreMemory(damaged) != store::StoreError::None)
                    continue;
                ++opened;
                for (const store::StoreFolder& folder : exporter.StoreFolders()) {
                    QList<quint64> nids;
                    for (const FoundMessage& m : Messages(folder.nid))
                        nids << m.nid;
                    // Rows and cards are both cleared by each listing, so together they can never
                    // outnumber the messages the walk found. value_or(0) makes a row without a
                    // node id fail the membership check.
                    for (const int mode : {0, CStoreExporter::kContactsViewMode}) {
                        exporter.ProcessFolder(folder.nid, &grid, mode);
                        EXPECT_LE(grid.rows.size() + cards.cards.size(), nids.size());
                        for (const CGridRow& row : grid.rows)
                            EXPECT_TRUE(nids.contains(row.GetItem(kCellNodeId)->payload.value_or(0)));
                    }
                }
                exporter.CloseStore();
            }
        }
    }
    EXPECT_GT(opened, 0);
}
