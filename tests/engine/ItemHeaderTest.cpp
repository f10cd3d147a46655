// The item header file as the exporter writes it, its "<ITEM>" records, and the properties they become.
#include "ItemHeaderFile.h"
#include "ItemProperties.h"

#include "export/ItemHeaderInfo.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace engine;
using namespace storewriter;

namespace {

// Writes each UTF-16 code unit low byte first, so 'A' (0x41) becomes 0x41 0x00. Characters outside
// the BMP arrive as two surrogate units and are written unchanged, which lets a test build a lone
// surrogate on purpose.
QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Linear search that returns the first named property whose set and lid both match. It returns
// nullptr when none matches, so callers that dereference the result rely on the property being
// present.
const SNamedProp* Named(const SMessage& m, const QUuid& set, quint32 lid)
{
    for (const SNamedProp& n : m.named)
        if (n.propertySet == set && n.lid == lid)
            return &n;
    return nullptr;
}

// Returns the first tagged property with this id, or nullptr when there is none. It does not
// notice a repeated tag; the contact case counts repeats on its own.
const SValue* Tagged(const SMessage& m, quint16 id)
{
    for (const auto& [tag, value] : m.props)
        if (tag == id)
            return &value;
    return nullptr;
}

// 2024-05-06 09:30 UTC as a FILETIME.
constexpr qint64 kMay6 = 133594614000000000LL;
// The same instant as kMay6, as a QDateTime. FILETIME values converted by AddItemProperties are
// compared against it.
const QDateTime kMay6Utc(QDate(2024, 5, 6), QTime(9, 30), QTimeZone::utc());

} // namespace

// Round trip: ItemHeaderInfo::Format produces text, which is encoded as UTF-16LE (the only
// encoding the reader accepts) and parsed back field by field.
TEST(ItemHeader, ReadsWhatTheExporterWrites)
{
    ItemHeaderInfo info;
    info.kindWord = QStringLiteral("CONTACT");
    info.rtfBodyPath = QStringLiteral("/work/{A}.Rtf");
    info.deliveryTime = kMay6;
    info.messageClass = QStringLiteral("IPM.Contact");
    info.messageFlags = 0x401;
    // The second record's value holds another " : " and a CRLF. Only the first separator splits
    // label from value, and the value runs to "</ITEM>" across lines.
    info.itemText = QStringLiteral("<ITEM>GIVEN NAME : \u00c5sa</ITEM>\r\n<ITEM>NOTE : a : b\r\nnext</ITEM>\r\n");
    const auto h = ReadItemHeader(Utf16Le(info.Format()));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->kindWord, info.kindWord);
    EXPECT_EQ(h->rtfBodyPath, info.rtfBodyPath);
    EXPECT_EQ(h->deliveryTime, kMay6);
    EXPECT_EQ(h->messageClass, info.messageClass);
    EXPECT_EQ(h->messageFlags, 0x401);
    EXPECT_EQ(h->itemText, info.itemText);
    const QList<ItemField> fields = ReadItemFields(h->itemText);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].label, QStringLiteral("GIVEN NAME"));
    EXPECT_EQ(fields[0].value, QStringLiteral("\u00c5sa"));
    EXPECT_EQ(fields[1].value, QStringLiteral("a : b\r\nnext"));

    // A mail item: "NO" names no RTF body, an empty class is written as IPM.Note, no item text.
    const auto mail = ReadItemHeader(Utf16Le(ItemHeaderInfo().Format()));
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->rtfBodyPath.isEmpty());
    EXPECT_EQ(mail->messageClass, QStringLiteral("IPM.Note"));
    EXPECT_TRUE(mail->itemText.isEmpty());
}

// A valid header is five CRLF-ended lines: kind word, RTF body path ("NO" for none), time, class
// and decimal flags. Each case below breaks exactly one of these rules.
TEST(ItemHeader, RefusesWhatIsNoHeader)
{
    const QString good = QStringLiteral("EMAIL\r\nNO\r\n1\r\nIPM.Note\r\n1\r\n");
    ASSERT_TRUE(ReadItemHeader(Utf16Le(good)));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"odd length", Utf16Le(good) + 'x'},
        {"four lines", Utf16Le(QStringLiteral("EMAIL\r\nNO\r\n1\r\nIPM.Note\r\n1"))},
        {"unknown kind word", Utf16Le(QStringLiteral("LETTER\r\nNO\r\n1\r\nIPM.Note\r\n1\r\n"))},
        {"time is no number", Utf16Le(QStringLiteral("EMAIL\r\nNO\r\nsoon\r\nIPM.Note\r\n1\r\n"))},
        {"flags are no number", Utf16Le(QStringLiteral("EMAIL\r\nNO\r\n1\r\nIPM.Note\r\n0x1\r\n"))},
        {"empty class", Utf16Le(QStringLiteral("EMAIL\r\nNO\r\n1\r\n\r\n1\r\n"))},
        {"over-long class", Utf16Le(QStringLiteral("EMAIL\r\nNO\r\n1\r\n%1\r\n1\r\n").arg(QString(300, QLatin1Char('c'))))},
        {"lone surrogate in a line", Utf16Le(QStringLiteral("EMAIL\r\n") + QChar(0xDC00) + QStringLiteral("\r\n1\r\nIPM.Note\r\n1\r\n"))},
        {"UTF-8 instead of UTF-16", good.toUtf8()},
    };
    // The empty input is also refused, because an optional-style result converts to false.
    for (const auto& c : cases)
        EXPECT_FALSE(ReadItemHeader(c.bytes)) << c.name;
    // Two bytes past kMaxItemHeaderBytes keeps the length even, so the odd-length rule is not the
    // one that refuses it.
    EXPECT_FALSE(ReadItemHeader(QByteArray(kMaxItemHeaderBytes + 2, 'A')));
}

// Text before the first "<ITEM>" is ignored, as is a record lacking " : ". The nested
// "<ITEM><ITEM>B : 2" keeps the second tag inside its label, and the trailing "C : 3" has no
// "</ITEM>", so it is dropped.
TEST(ItemHeader, RecordsWithoutSeparatorOrEndAreLeftOut)
{
    const QList<ItemField> fields = ReadItemFields(QStringLiteral(
        "Show As: Busy\r\n<ITEM>no separator</ITEM>\r\n<ITEM>A : 1</ITEM>\r\n<ITEM><ITEM>B : 2</ITEM><ITEM>C : 3"));
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].label, QStringLiteral("A"));
    EXPECT_EQ(fields[1].label, QStringLiteral("<ITEM>B"));
}

TEST(ItemProperties, EachKindGetsWhatAClientShows)
{
    const QString may6 = QString::number(kMay6);
    // FILETIME counts 100 ns ticks, so 90 minutes is 90 × 60 × 10,000,000 = 54,000,000,000 ticks.
    // The durations expected below (90) are the minutes between start and end.
    const QString later = QString::number(kMay6 + 90LL * 60 * 10000000);

    SMessage contact;
    contact.subject = QStringLiteral("Erin Example");
    // Both telephone labels carry "+1 555", yet exactly one 0x3A08 property is expected. The
    // unparsable anniversary must leave no 0x3A41 property rather than a bogus date.
    AddItemProperties(QStringLiteral("CONTACT"),
                      {{QStringLiteral("GIVEN NAME"), QStringLiteral("Erin")},
                       {QStringLiteral("COMPANY NAME"), QStringLiteral("Acme")},
                       {QStringLiteral("BUSINESS TELEPHONE NUMBER"), QStringLiteral("+1 555")},
                       {QStringLiteral("OFFICE TELEPHONE NUMBER"), QStringLiteral("+1 555")},
                       {QStringLiteral("EMAIL1 EMAIL ADDRESS"), QStringLiteral("erin@example.com")},
                       {QStringLiteral("BIRTHDAY"), may6},
                       {QStringLiteral("WEDDING_ANNIVERSARY"), QStringLiteral("not a date")}},
                      contact);
    ASSERT_TRUE(Tagged(contact, 0x3A06));
    EXPECT_EQ(Tagged(contact, 0x3A06)->value.toString(), QStringLiteral("Erin"));
    EXPECT_EQ(Tagged(contact, 0x3A16)->value.toString(), QStringLiteral("Acme"));
    EXPECT_EQ(Tagged(contact, 0x3001)->value.toString(), QStringLiteral("Erin Example"));
    EXPECT_EQ(Tagged(contact, 0x3A42)->value.toDateTime(), kMay6Utc);
    EXPECT_FALSE(Tagged(contact, 0x3A41));
    EXPECT_EQ(std::count_if(contact.props.begin(), contact.props.end(), [](const auto& p) { return p.first == 0x3A08; }), 1);
    ASSERT_TRUE(Named(contact, propset::kAddress, 0x8083));
    EXPECT_EQ(Named(contact, propset::kAddress, 0x8083)->value.value.toString(), QStringLiteral("erin@example.com"));

    SMessage appointment;
    // The kind word is spelled "CALENDER" as the reader expects. "Show As" must become an int32
    // and "Is an online meeting" a bool, not strings.
    AddItemProperties(QStringLiteral("CALENDER"),
                      {{QStringLiteral("START TIME"), may6}, {QStringLiteral("END TIME"), later},
                       {QStringLiteral("Location"), QStringLiteral("Room 4")}, {QStringLiteral("Show As"), QStringLiteral("2")},
                       {QStringLiteral("Is an online meeting"), QStringLiteral("1")}},
                      appointment);
    EXPECT_EQ(Named(appointment, propset::kAppointment, 0x820D)->value.value.toDateTime(), kMay6Utc);
    EXPECT_EQ(Named(appointment, propset::kAppointment, 0x8208)->value.value.toString(), QStringLiteral("Room 4"));
    EXPECT_EQ(Named(appointment, propset::kAppointment, 0x8205)->value.type, kPtInt32);
    EXPECT_EQ(Named(appointment, propset::kAppointment, 0x8213)->value.value.toInt(), 90);
    EXPECT_EQ(Named(appointment, propset::kAppointment, 0x8240)->value.type, kPtBool);

    SMessage task;
    // Because a completed date is present, the status 0x8101 is expected to be 2. Start and due
    // dates each become their own named property.
    AddItemProperties(QStringLiteral("TASK"),
                      {{QStringLiteral("START DATE"), may6}, {QStringLiteral("DUE DATE"), later},
                       {QStringLiteral("COMPLETED DATE"), later}, {QStringLiteral("TASK OWNER"), QStringLiteral("Ann")}},
                      task);
    EXPECT_TRUE(Named(task, propset::kTask, 0x8104) && Named(task, propset::kTask, 0x8105));
    EXPECT_EQ(Named(task, propset::kTask, 0x8101)->value.value.toInt(), 2);
    EXPECT_EQ(Named(task, propset::kTask, 0x811F)->value.value.toString(), QStringLiteral("Ann"));
    SMessage open;
    AddItemProperties(QStringLiteral("TASK"), {{QStringLiteral("DUE DATE"), later}}, open);
    EXPECT_FALSE(Named(open, propset::kTask, 0x8101)); // no status is made up for a task not done

    SMessage journal;
    // The journal's 0x8707 is the start-to-end span in minutes, 90 here, as with the appointment.
    AddItemProperties(QStringLiteral("JOURNAL"),
                      {{QStringLiteral("START TIME"), may6}, {QStringLiteral("END TIME"), later},
                       {QStringLiteral("TYPE DESCRIPTION"), QStringLiteral("Phone call")}},
                      journal);
    EXPECT_EQ(Named(journal, propset::kLog, 0x8706)->value.value.toDateTime(), kMay6Utc);
    EXPECT_EQ(Named(journal, propset::kLog, 0x8700)->value.value.toString(), QStringLiteral("Phone call"));
    EXPECT_EQ(Named(journal, propset::kLog, 0x8707)->value.value.toInt(), 90);

    // Mail carries no records; labels of another kind are not taken.
    SMessage mail;
    // The EMAIL kind takes no records at all, and a contact label passed under TASK is ignored, so
    // the message gets neither tagged nor named properties.
    AddItemProperties(QStringLiteral("EMAIL"), {{QStringLiteral("GIVEN NAME"), QStringLiteral("x")}}, mail);
    AddItemProperties(QStringLiteral("TASK"), {{QStringLiteral("GIVEN NAME"), QStringLiteral("x")}}, mail);
    EXPECT_TRUE(mail.props.isEmpty() && mail.named.isEmpty());
}
