/*
 * Simpler forms of the kind lookup, the record formatter, the FILETIME conversion and the
 * blank-text test, using numeric kind values and no record parsing.
 */
#include "export/ItemRecords.h"

int GetItemKind(const QString& messageClass)
{
    static const std::pair<const char*, int> kKinds[] = {
        {"IPM.CONTACT", 9}, {"IPM.TASK", 7}, {"IPM.APPOINTMENT", 8}, {"IPM.SCHEDULE.MEETING", 8},
        {"IPM.ACTIVITY", 6}, {"IPM.STICKYNOTE", 10}, {"IPM.DISTLIST", 11},
    };
    const QString upper = messageClass.toUpper();
    for (const auto& [text, kind] : kKinds)
        if (upper.contains(QLatin1String(text)))
            return kind;
    return 0;
}

QString FormatItemRecords(const QString& itemText)
{
    // Records come back as written, with dates still as decimal FILETIMEs.
    return itemText;
}

QDateTime FileTimeToDate(qint64 fileTime)
{
    // The offset is in 100 ns units, so it is subtracted before dividing by 10000;
    // 116444736000000000 maps to 1970-01-01 UTC.
    constexpr qint64 kUnixEpoch = 116444736000000000LL;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch((fileTime - kUnixEpoch) / 10000, QTimeZone::utc()).toLocalTime();
    return date.isValid() && date.date().year() > 1900 ? date : QDateTime::currentDateTime();
}

QString ClearBlankText(const QString& text)
{
    for (const QChar c : text)
        if (!QStringView(u"\u0001\t\n\r #&.0;").contains(c))
            return text;
    return QString();
}
