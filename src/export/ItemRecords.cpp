/*
 * Turns message classes into item kinds and kind words, writes the field lines of an item text,
 * reads them back, and turns FILETIME values into local dates. Writers append one "<ITEM>label :
 * value</ITEM>" line per field. Readers find a record by its "<ITEM>" mark, cut it at its
 * "</ITEM>" with StripItemTags and split it at " : ". FormatItemRecords joins both ends: it walks
 * the records, passes the values of date labels through FormatRecordDate (which uses
 * FileTimeToLocal and FormatLocalDate), and writes every record back in export form. Nothing here
 * keeps state beyond constant tables.
 */
#include "export/ItemRecords.h"

#include "store/PropList.h"

#include <QLatin1StringView>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

const QLatin1StringView kOpenTag("<ITEM>");
const QLatin1StringView kCloseTag("</ITEM>");
const QLatin1StringView kSeparator(" : ");

// FILETIME counts 100 ns units from 1601-01-01 UTC; this many milliseconds lie between it and 1970.
constexpr qint64 kFileTimeToUnixMs = 11644473600000LL;

} // namespace

// Upper-casing first makes the match case-insensitive. "IPM.Schedule.Meeting.Request" holds both
// "IPM.SCHEDULE" and "MEETING" and is an appointment either way. "REPORT.IPM.NOTE.NDR" is mail
// because it contains "IPM.NOTE".
int GetItemKind(const QString& messageClass)
{
    // Searched anywhere in the class, in this order: the first text found decides.
    static const struct {
        QLatin1StringView text;
        int kind;
    } kClasses[] = {
        {QLatin1StringView("IPM.CONTACT"), kItemContact},
        {QLatin1StringView("IPM.TASK"), kItemTask},
        {QLatin1StringView("IPM.NOTE"), kItemMail},
        {QLatin1StringView("IPM.POST"), kItemMail},
        {QLatin1StringView("IPM.APPO"), kItemAppointment},
        {QLatin1StringView("IPM.SCHEDULE"), kItemAppointment},
        {QLatin1StringView("MEETING"), kItemAppointment},
        {QLatin1StringView("IPM.ACTIVITY"), kItemJournal},
        {QLatin1StringView("IPM.STICK"), kItemStickyNote},
        {QLatin1StringView("IPM.DIST"), kItemDistList},
    };
    const QString upper = messageClass.toUpper();
    for (const auto& c : kClasses)
        if (upper.contains(c.text))
            return c.kind;
    return kItemMail;
}

// Contacts and distribution lists share one word; mail, sticky notes and any unlisted number fall
// to "EMAIL".
QString GetKindWord(int kind)
{
    switch (kind) {
    case kItemJournal:
        return QStringLiteral("JOURNAL");
    case kItemTask:
        return QStringLiteral("TASK");
    case kItemAppointment:
        return QStringLiteral("CALENDER");
    case kItemContact:
    case kItemDistList:
        return QStringLiteral("CONTACT");
    default:
        return QStringLiteral("EMAIL");
    }
}

// Example: label "SUBJECT" and value "Hi" append "<ITEM>SUBJECT : Hi</ITEM>\r\n" in export mode
// and "SUBJECT : Hi\r\n" otherwise, each after whatever `text` already holds.
QString AppendTextRecord(const QString& text, const QString& value, const QString& label, bool exportMode)
{
    if (value.isEmpty())
        return text;
    if (exportMode)
        return text + kOpenTag + label + kSeparator + value + kCloseTag + QLatin1StringView("\r\n");
    return text + label + kSeparator + value + QLatin1StringView("\r\n");
}

// List mode shows no integers, so there `text` comes back as it was.
QString AppendIntegerRecord(const QString& text, qint32 value, const QString& label, bool exportMode)
{
    if (!exportMode)
        return text;
    return text + kOpenTag + label + kSeparator + QString::number(value) + kCloseTag + QLatin1StringView("\r\n");
}

QString AppendFlagRecord(const QString& text, quint8 flag, const QString& label, bool exportMode)
{
    if (!exportMode || flag == 0)
        return text;
    return text + kOpenTag + label + kSeparator + QString::number(flag) + kCloseTag + QLatin1StringView("\r\n");
}

// Order of the checks: a mapped id wins even below 0x8000. Next, plain ids and any id with an
// empty map pass unchanged. Only a named id that a filled map lacks gives none, e.g. 0x8010 with a
// map of three entries that does not hold it.
std::optional<quint16> MapNamedId(const CNamedPropMap& map, quint16 id)
{
    if (map.Holds(id))
        return map.Map(id);
    // A store numbers its named properties itself: an unmapped named id would read some other property.
    if (id < 0x8000 || map.Count() == 0)
        return id;
    return std::nullopt;
}

int CountItemRecords(const QString& text)
{
    return int(text.count(kCloseTag));
}

// Example: "<ITEM>A : 1</ITEM><ITEM>B" is cut to "<ITEM>A : 1", then the opening mark is removed,
// leaving "A : 1". The removals also clear any marks left inside the kept part.
QString StripItemTags(QString record)
{
    const qsizetype end = record.indexOf(kCloseTag);
    if (end >= 0)
        record.truncate(end);
    record.remove(kOpenTag);
    record.remove(kCloseTag);
    return record;
}

namespace {

// The record that starts at the "<ITEM>" mark at `start`, as StripItemTags leaves it.
QString RecordAt(const QString& text, qsizetype start)
{
    // Without a closing mark after `start`, the record runs to the end of the text.
    const qsizetype end = text.indexOf(kCloseTag, start);
    return StripItemTags(end >= 0 ? text.mid(start, end - start) : text.mid(start));
}

} // namespace

// Each search starts one past the last mark found, so index 2 takes the third "<ITEM>". An index
// past the last mark, or a text without marks, leaves start at -1 and gives an empty string. A
// negative index gives the first record.
QString GetItemRecord(const QString& text, int index)
{
    qsizetype start = text.indexOf(kOpenTag);
    for (int i = 0; i < index && start >= 0; ++i)
        start = text.indexOf(kOpenTag, start + 1);
    return start >= 0 ? RecordAt(text, start) : QString();
}

// Only the first separator splits: "A : b : c" gives label "A" and value "b : c". Both outputs are
// cleared first, so a record without " : " leaves them empty rather than holding the caller's old
// values.
void SplitItemRecord(const QString& record, QString& label, QString& value)
{
    label.clear();
    value.clear();
    const qsizetype at = record.indexOf(kSeparator);
    if (at < 0)
        return;
    label = record.left(at);
    value = record.mid(at + kSeparator.size());
}

// Example: FILETIME 116444736000000000 becomes 11644473600000 ms after dividing by 10000. Taking
// away the offset leaves 0, which is 1970-01-01 00:00 UTC, then shown in the local zone. Negative
// input and dates Qt cannot hold give none.
std::optional<QDateTime> FileTimeToLocal(qint64 fileTime)
{
    if (fileTime < 0)
        return std::nullopt;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(fileTime / 10000 - kFileTimeToUnixMs, QTimeZone::utc());
    if (!utc.isValid())
        return std::nullopt;
    const QDateTime local = utc.toLocalTime();
    // The years an OLE date can hold, later than 1900.
    if (!local.isValid() || local.date().year() <= 1900 || local.date().year() > 9999)
        return std::nullopt;
    return local;
}

// Qt numbers weekdays Monday 1 to Sunday 7, while std::tm counts Sunday as 0, hence the % 7.
// strftime returns 0 when the text does not fit the buffer, and that gives an empty string.
QString FormatLocalDate(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    std::tm tm {};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_wday = d.dayOfWeek() % 7;
    tm.tm_yday = d.dayOfYear() - 1;
    tm.tm_hour = t.hour();
    tm.tm_min = t.minute();
    tm.tm_sec = t.second();
    tm.tm_isdst = -1;
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%a %m/%d/%Y %H:%M %p", &tm);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

// Text without leading digits, such as "abc", reads as 0. FileTimeToLocal places 0 in 1601 and
// rejects it, so the result is empty; negative numbers also give empty text.
QString FormatRecordDate(const QString& value)
{
    // Leading blanks, a sign and digits, as the C run time reads a 64-bit number; no digits give 0.
    const QByteArray digits = value.toUtf8();
    const qint64 fileTime = std::strtoll(digits.constData(), nullptr, 10);
    const std::optional<QDateTime> local = FileTimeToLocal(fileTime);
    return local ? FormatLocalDate(*local) : QString();
}

// The loop runs once per "</ITEM>", but records are found by their "<ITEM>" marks. start begins at
// -1 so the first search is at 0. Once no further "<ITEM>" is found, start moves to the end, so
// every later search fails too, and each remaining turn writes "<ITEM> : </ITEM>". Labels must
// match exactly, case included.
QString FormatItemRecords(const QString& itemText)
{
    static const QLatin1StringView kDateLabels[] = {
        QLatin1StringView("START TIME"), QLatin1StringView("END TIME"),
        QLatin1StringView("START DATE"), QLatin1StringView("DUE DATE"),
        QLatin1StringView("WEDDING_ANNIVERSARY"), QLatin1StringView("BIRTHDAY"),
    };
    const int count = CountItemRecords(itemText);
    QString result;
    qsizetype start = -1;
    for (int i = 0; i < count; ++i) {
        // The i-th record starts at the i-th "<ITEM>" mark; a missing one gives an empty record.
        start = itemText.indexOf(kOpenTag, start + 1);
        const QString record = start >= 0 ? RecordAt(itemText, start) : QString();
        if (start < 0)
            start = itemText.size();
        QString label;
        QString value;
        SplitItemRecord(record, label, value);
        for (const QLatin1StringView dateLabel : kDateLabels) {
            if (label == dateLabel) {
                value = FormatRecordDate(value);
                break;
            }
        }
        result += kOpenTag + label + kSeparator + value + kCloseTag + QLatin1StringView("\r\n");
    }
    return result;
}

// Always yields a date: where FileTimeToLocal gives none, the current local time stands in.
QDateTime FileTimeToDate(qint64 fileTime)
{
    const std::optional<QDateTime> local = FileTimeToLocal(fileTime);
    return local ? *local : QDateTime::currentDateTime();
}

// Texts made only of the listed characters, e.g. "0.0\r\n" or "&#;", come back empty, and so does
// an empty text, since the loop never runs. A single other character anywhere keeps the whole
// text.
QString ClearBlankText(const QString& text)
{
    static const QStringView kBlank(u"\u0001\t\n\r #&.0;");
    for (const QChar c : text)
        if (!kBlank.contains(c))
            return text;
    return QString();
}
