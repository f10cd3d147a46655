// The panes an exporter in list mode fills, on the offscreen platform: the eleven-column grid, the
// month planner and the card grid, each filled from a built store and looked at as a picture.
// Set TABRIX_GRAB_DIR to keep the pictures.
#include "export/StoreExporter.h"
#include "store/writer/StoreBuilder.h"
#include "support/RecoveryRecords.h"
#include "views/AppointmentPlanner.h"
#include "views/DetailGrid.h"
#include "views/ListModeGrid.h"

#include <QHeaderView>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace storewriter;

namespace {

// A fixed UTC moment at which every message built here is delivered; the appointments and the
// planner's date are set relative to it.
const QDateTime kWhen(QDate(2022, 5, 9), QTime(8, 15), QTimeZone::utc());

// Adds a message to folder with the given subject and sender, delivered at kWhen. It returns the
// message so the caller can set more fields.
SMessage& Mail(SFolder& folder, const QString& subject, const QString& sender, const QString& address)
{
    SMessage& m = folder.AddMessage();
    m.subject = subject;
    m.senderName = sender;
    m.senderEmail = address;
    m.deliveryTime = kWhen;
    return m;
}

// An appointment is an IPM.Appointment message whose start and end are stored as two named time
// properties. The end is the start plus minutes, so 90 gives the start plus 5400 seconds.
SMessage& Appointment(SFolder& folder, const QString& subject, const QDateTime& start, int minutes)
{
    SMessage& a = Mail(folder, subject, QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    a.messageClass = QStringLiteral("IPM.Appointment");
    a.named.append({propset::kAppointment, 0x820D, {}, SValue::Time(start)});
    a.named.append({propset::kAppointment, 0x820E, {}, SValue::Time(start.addSecs(minutes * 60))});
    return a;
}

// A contact keeps its file-under text both as the subject and as a named string. Phone, company
// and a fixed city are tagged strings, and the sender fields are left empty.
SMessage& Contact(SFolder& folder, const QString& fileUnder, const QString& phone, const QString& company)
{
    SMessage& c = Mail(folder, fileUnder, QString(), QString());
    c.messageClass = QStringLiteral("IPM.Contact");
    c.named.append({propset::kAddress, 0x8005, {}, SValue::String(fileUnder)});
    c.props.append({0x3A08, SValue::String(phone)});
    c.props.append({0x3A16, SValue::String(company)});
    c.props.append({0x3A27, SValue::String(QStringLiteral("Springfield"))});
    return c;
}

// Builds three folders: Inbox with six messages of mixed kinds, Calendar with eight appointments
// and Contacts with five contacts. These counts are what the tests below assert.
CStoreBuilder PanesStore()
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    SMessage& figures = Mail(inbox, QStringLiteral("Quarterly figures"), QStringLiteral("Ann Lee"),
                             QStringLiteral("ann@example.org"));
    figures.importance = 2;
    figures.attachments.append({QStringLiteral("q2.xlsx"), QByteArray("x"), QString(), {}, nullptr});
    SMessage& lunch = Mail(inbox, QStringLiteral("Lunch on Friday"), QStringLiteral("Bob Stone"),
                           QStringLiteral("bob@example.org"));
    lunch.read = false;
    // The subject prefix property, which makes the grid show this row as "RE: Lunch on Friday".
    lunch.props.append({0x003D, SValue::String(QStringLiteral("RE: "))});
    Mail(inbox, QStringLiteral("Weekly newsletter"), QStringLiteral("News"), QStringLiteral("news@example.org"))
        .importance = 0;
    SMessage& task = Mail(inbox, QStringLiteral("Prepare the slides"), QStringLiteral("Carl Diaz"), QString());
    task.messageClass = QStringLiteral("IPM.Task");
    task.read = false;
    Appointment(inbox, QStringLiteral("Team meeting"), kWhen.addDays(1), 60);
    SMessage& lost = Mail(inbox, QStringLiteral("Draft that was deleted"), QStringLiteral("Ann Lee"),
                          QStringLiteral("ann@example.org"));
    lost.read = false;

    SFolder& calendar = b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment"));
    Appointment(calendar, QStringLiteral("Planning"), kWhen, 90);
    // 3 * 24 * 60 minutes spans three days, so this appointment runs from 11 to 14 May.
    Appointment(calendar, QStringLiteral("Conference in Lyon"), kWhen.addDays(2), 3 * 24 * 60);
    Appointment(calendar, QStringLiteral("Dentist"), kWhen.addDays(2).addSecs(6 * 3600), 45);
    // Five 30-minute calls on 23 May, an hour apart. That is more than one day cell can hold,
    // which the planner test relies on.
    for (int i = 0; i < 5; ++i)
        Appointment(calendar, QStringLiteral("Call %1").arg(i + 1), kWhen.addDays(14).addSecs(i * 3600), 30);

    SFolder& contacts = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact"));
    Contact(contacts, QStringLiteral("Lee, Ann"), QStringLiteral("+1 555 0100"), QStringLiteral("Lee & Partners"));
    Contact(contacts, QStringLiteral("Stone, Bob"), QStringLiteral("+1 555 0101"), QStringLiteral("Stone Works"));
    Contact(contacts, QStringLiteral("Diaz, Carl"), QStringLiteral("+1 555 0102"), QStringLiteral("Diaz Travel"));
    Contact(contacts, QStringLiteral("Moreau, Dana"), QStringLiteral("+33 1 23 45 67"), QStringLiteral("Moreau SA"));
    Contact(contacts, QStringLiteral("Ito, Emi"), QStringLiteral("+81 3 1234 5678"), QStringLiteral("Ito Design"));
    return b;
}

class ListModePanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The work folder is passed with its trailing slash.
        ASSERT_TRUE(work.isValid());
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(exporter.OpenStoreMemory(PanesStore().Build(EStoreLayout::Unicode64, EStoreEncoding::Permutative)),
                  store::StoreError::None);
        // The planner and the card grid are attached before any folder is processed. Calendar and
        // contact folders then fill them rather than the list grid.
        exporter.SetCalendar(&planner);
        exporter.SetCardGrid(&cards);
        cards.ApplyListSettings();
    }

    quint32 Folder(const QString& name) const { return testsupport::FolderNamed(exporter, name); }

    static void Keep(QWidget& widget, const QString& name)
    {
        // Pictures are saved only when TABRIX_GRAB_DIR is set and non-empty; otherwise Keep does
        // nothing.
        const QString dir = qEnvironmentVariable("TABRIX_GRAB_DIR");
        if (!dir.isEmpty())
            widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QTemporaryDir work;
    CStoreExporter exporter;
    CListModeGrid grid;
    CAppointmentPlanner planner;
    CDetailGrid cards;
};

// Column 4 holds the subject; the result is -1 when no row has that subject.
int RowOf(const CListModeGrid& grid, const QString& subject)
{
    for (int i = 0; i < grid.GetRowCount(); ++i)
        if (grid.GetRow(i)->GetItem(4)->text == subject)
            return i;
    return -1;
}

// Used to count the pixels of text drawn in red.
bool Reddish(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
}

} // namespace

TEST(ListModeGrid, ElevenColumnsInTheMessageListsLook)
{
    CListModeGrid grid;
    // The list index is the column number. The first three are icon columns, whose title is read
    // as their tooltip.
    const QStringList titles{"Importance", "Icon", "Attachment", "From", "Subject", "Message Id",
                             "row position in msg table", "Date/Time", "Status", "Data Block", "Subnode Block"};
    ASSERT_EQ(grid.GetColumnCount(), 11);
    ASSERT_EQ(grid.model()->columnCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(grid.model()->headerData(i, Qt::Horizontal, i < 3 ? Qt::ToolTipRole : Qt::DisplayRole).toString(),
                  titles[i]);
        // Columns 5, 6, 9 and 10 are hidden. The three icon columns, the two hidden middle ones
        // and the two after Status have a fixed width, which leaves From, Subject, Date/Time and
        // Status resizable.
        EXPECT_EQ(grid.isColumnHidden(i), i == 5 || i == 6 || i == 9 || i == 10) << i;
        EXPECT_EQ(grid.header()->sectionResizeMode(i) == QHeaderView::Fixed, i < 3 || i == 5 || i == 6 || i > 8) << i;
    }
    EXPECT_FALSE(grid.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());

    CGridRow row = grid.CreateRow();
    // An image on the icon column gives a decoration; the attachment column, given no image, has
    // none.
    row.GetItem(1)->image = 7;
    row.GetItem(3)->text = QStringLiteral("Ann");
    row.GetItem(3)->textColour = QColor(255, 0, 0);
    row.GetItem(3)->backColour = QColor(245, 245, 245);
    // The payload is read back only through kPayloadRole; the cell shows no text for it.
    row.GetItem(6)->payload = 0x200024;
    grid.AddRow(row);
    const QAbstractItemModel* m = grid.model();
    EXPECT_EQ(m->data(m->index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(m->data(m->index(0, 3), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(m->data(m->index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(245, 245, 245));
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::DecorationRole).isNull());
    EXPECT_TRUE(m->data(m->index(0, 2), Qt::DecorationRole).isNull());
    EXPECT_TRUE(m->data(m->index(0, 4), Qt::ForegroundRole).isNull()) << "the grid's own colour";
    EXPECT_EQ(m->data(m->index(0, 6), CListModeGrid::kPayloadRole).toULongLong(), 0x200024u);
    EXPECT_TRUE(m->data(m->index(0, 6), Qt::DisplayRole).isNull());
    grid.RemoveAll();
    EXPECT_EQ(grid.GetRowCount(), 0);
}

TEST(AppointmentPlanner, DaysAnAppointmentCovers)
{
    const auto at = [](int day, int hour) { return QDateTime(QDate(2022, 5, day), QTime(hour, 0)); };
    const auto make = [](QDateTime start, QDateTime end) {
        CAppointment a;
        a.start = start;
        a.end = end;
        return a;
    };
    struct Case {
        const char* what;
        CAppointment a;
        QDate last;
    } cases[] = {
        {"within one day", make(at(9, 9), at(9, 10)), QDate(2022, 5, 9)},
        {"over three days", make(at(9, 9), at(11, 10)), QDate(2022, 5, 11)},
        {"to midnight ends the day before", make(at(9, 9), at(11, 0)), QDate(2022, 5, 10)},
        {"an end before the start is the start's day", make(at(9, 9), at(3, 0)), QDate(2022, 5, 9)},
        {"no end", make(at(9, 9), QDateTime()), QDate(2022, 5, 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppointmentLastDay(c.a), c.last) << c.what;

    // AppointmentsOn gives the indices of the list entries that cover the date. 10 May lies inside
    // the first entry (9 to 11 May) and is the day of the second; 8 May comes before all three.
    const QList<CAppointment> list{make(at(9, 9), at(11, 10)), make(at(10, 8), at(10, 9)), make(at(12, 8), at(12, 9))};
    EXPECT_EQ(AppointmentsOn(list, QDate(2022, 5, 8)), QList<int>{});
    EXPECT_EQ(AppointmentsOn(list, QDate(2022, 5, 10)), (QList<int>{0, 1}));
    EXPECT_EQ(AppointmentsOn(list, QDate(2022, 5, 12)), QList<int>{2});

    // A dark background gets white text and a light one black.
    EXPECT_EQ(TextColourOn(QColor(10, 0, 0)), QColor(Qt::white));
    EXPECT_EQ(TextColourOn(QColor(245, 245, 245)), QColor(Qt::black));
}

TEST_F(ListModePanes, GridShowsListedRowsWithTheirColours)
{
    const quint32 inbox = Folder(QStringLiteral("Inbox"));
    const QList<testsupport::FolderMessage> messages = testsupport::FolderMessages(exporter, inbox);
    ASSERT_EQ(messages.size(), 6);
    // The single 1 flags the sixth message, the deleted draft, which the grid then shows as
    // Lost/Deleted. Recovery mode is on only for this listing.
    ASSERT_TRUE(testsupport::FillRecoveryTables(exporter, inbox, messages, {0, 0, 0, 0, 0, 1}));
    exporter.SetRecoveryMode(true);
    exporter.ProcessFolder(inbox, &grid, 0);
    exporter.SetRecoveryMode(false);
    ASSERT_EQ(grid.GetRowCount(), 6);

    // The grid gets a size and is shown so that rows have visual rects and the grab has pixels to
    // read.
    grid.resize(900, 220);
    grid.show();
    Keep(grid, QStringLiteral("list-mode-grid"));
    const QImage shot = grid.viewport()->grab().toImage();
    const QAbstractItemModel* m = grid.model();

    // The recovered row's text is drawn red, its status reads "Lost/Deleted".
    const int lost = RowOf(grid, QStringLiteral("Draft that was deleted"));
    ASSERT_GE(lost, 0);
    EXPECT_EQ(m->data(m->index(lost, 8), Qt::DisplayRole).toString(), QStringLiteral("Lost/Deleted"));
    const QRect subject = grid.visualRect(m->index(lost, 4));
    int red = 0;
    // Counts the reddish pixels across the recovered row's subject cell; more than ten means the
    // text is drawn red.
    for (int x = subject.left(); x <= subject.right(); ++x)
        for (int y = subject.top(); y <= subject.bottom(); ++y)
            red += Reddish(shot.pixel(x, y));
    EXPECT_GT(red, 10);

    // An unread row lies on grey from the icon to the date; a read one does not.
    const int unread = RowOf(grid, QStringLiteral("RE: Lunch on Friday"));
    const int read = RowOf(grid, QStringLiteral("Quarterly figures"));
    ASSERT_GE(unread, 0);
    ASSERT_GE(read, 0);
    // Sampled two pixels inside the right edge of the Date/Time cell, at mid height. An unread row
    // shows a 245 grey background there.
    const QRect grey = grid.visualRect(m->index(unread, 7));
    EXPECT_EQ(QColor(shot.pixel(grey.right() - 2, grey.center().y())), QColor(245, 245, 245));
    const QRect white = grid.visualRect(m->index(read, 7));
    EXPECT_NE(QColor(shot.pixel(white.right() - 2, white.center().y())), QColor(245, 245, 245));
}

TEST_F(ListModePanes, PlannerShowsTheAppointmentsInTheirColours)
{
    // Listing the Calendar folder fills the attached planner with its eight appointments.
    exporter.ProcessFolder(Folder(QStringLiteral("Calendar")), &grid, 0);
    ASSERT_EQ(planner.Appointments().size(), 8);
    // kWhen in local time puts the planner on 9 May, in month 5.
    planner.SetDate(kWhen.toLocalTime());
    EXPECT_EQ(planner.selectedDate(), QDate(2022, 5, 9));
    EXPECT_EQ(planner.monthShown(), 5);
    planner.resize(760, 560);
    planner.show();
    Keep(planner, QStringLiteral("list-mode-planner"));
    const QImage shot = planner.grab().toImage();
    // Each appointment of the month shown has its bar in its colour, but a day holds no more bars than
    // fit: of the five calls of one day the first few are shown and the rest told as "+n more".
    const auto shown = [&](const QColor& colour) {
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)) == colour)
                    return true;
        return false;
    };
    QList<bool> calls;
    for (const CAppointment& a : planner.Appointments()) {
        if (a.description.startsWith(QLatin1String("Call")))
            calls << shown(a.background);
        else
            EXPECT_TRUE(shown(a.background)) << a.description.toStdString();
    }
    // calls holds, in planner order, whether each call's colour appears. indexOf(false) is the
    // first call not shown: at least one call must be shown, and every call after the first hidden
    // one must be hidden too. If all five were shown, indexOf would give -1 and the first check
    // would fail.
    const qsizetype callsShown = calls.indexOf(false);
    EXPECT_GE(callsShown, 1);
    EXPECT_EQ(calls.mid(callsShown), QList<bool>(calls.size() - callsShown, false));
}

TEST_F(ListModePanes, ContactsViewFillsTheCardGrid)
{
    // In contacts view mode the contacts go to the card grid, and the list grid stays empty. Five
    // cards make two rows: three cards, then two, with the third cell empty.
    exporter.ProcessFolder(Folder(QStringLiteral("Contacts")), &grid, CStoreExporter::kContactsViewMode);
    EXPECT_EQ(grid.GetRowCount(), 0);
    ASSERT_EQ(cards.rowCount(), 2);
    EXPECT_TRUE(cards.item(0, 0)->text().startsWith(QStringLiteral("FILE UNDER : Lee, Ann\r\n")));
    // Card text lines end in a carriage return and line feed, so the heading keeps the carriage
    // return.
    EXPECT_EQ(GetCardHeading(cards.item(1, 1)->text()), QStringLiteral("Ito, Emi\r"));
    EXPECT_EQ(cards.item(1, 2), nullptr);

    // Sized to show exactly three 260-pixel columns and two 175-pixel rows inside the frame.
    cards.resize(3 * 260 + 2 * cards.frameWidth(), 2 * 175 + 2 * cards.frameWidth());
    cards.show();
    Keep(cards, QStringLiteral("list-mode-cards"));
    const QImage shot = cards.viewport()->grab().toImage();
    // A card cell is drawn; the empty cell beside the last card is not.
    const auto distinct = [&](const QRect& r) {
        QSet<QRgb> colours;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                colours.insert(shot.pixel(x, y));
        return colours.size();
    };
    const auto inside = [&](int row, int column) {
        // A cell's rect, shrunk two pixels on each side and clipped to the grab.
        return cards.visualRect(cards.model()->index(row, column)).adjusted(2, 2, -2, -2).intersected(shot.rect());
    };
    // A drawn card shows more than ten colours; the empty cell beside the last card is a single
    // colour.
    EXPECT_GT(distinct(inside(1, 1)), 10);
    EXPECT_EQ(distinct(inside(1, 2)), 1);
}
