/*
 * Produces the message list's cell texts and rows. It formats OLE dates in the C library's locale
 * form and splits off a path's folder part. It also tests for .EML paths, adds a count to a
 * caption and cuts long header text with an ellipsis. BuildMessageRow places a message's fields
 * into the column cells.
 */
#include "frame/ListingCells.h"

#include "platform/FileNames.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cwchar>

namespace {
// The framework's date range in OLE days: 1 January 100 and 31 December 9999.
constexpr double kMinOleDate = -657434.0;
constexpr double kMaxOleDate = 2958465.0;
// This is half a second as a fraction of a day, 1/(2*86400), added so that truncation rounds to
// the nearest second.
constexpr double kHalfSecond = 1.0 / 172800.0;
}

QString FormatListDate(double date)
{
    // The negated test also rejects NaN, which fails every comparison.
    if (!(date >= kMinOleDate && date <= kMaxOleDate))
        return QString();
    // Rounded to the second; the fraction of a negative date still counts forwards from midnight.
    const double rounded = date + (date > 0.0 ? kHalfSecond : -kHalfSecond);
    // The conversion truncates toward zero. For example, -1.25 gives day -1 and a fraction of .25,
    // which is 06:00 on 29 December 1899, because the fraction counts forward from midnight.
    const long days = static_cast<long>(rounded);
    const double magnitude = std::fabs(rounded);
    long seconds = static_cast<long>((magnitude - std::floor(magnitude)) * 86400.0);
    // The clamp guards against a fraction that rounds up to a whole day.
    if (seconds >= 86400)
        seconds = 86399;

    using namespace std::chrono;
    // OLE day 0 is 30 December 1899, and the day count is added to it.
    const sys_days day = sys_days(year{1899} / December / 30) + std::chrono::days(days);
    const year_month_day ymd(day);
    const weekday wd(day);

    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    tm.tm_wday = static_cast<int>(wd.c_encoding());
    tm.tm_yday = static_cast<int>((day - sys_days(ymd.year() / January / 1)).count());
    // A value of -1 leaves daylight saving time unspecified for the formatter.
    tm.tm_isdst = -1;

    wchar_t buffer[128];
    // %c follows the C library's current locale. When the text does not fit, wcsftime returns 0
    // and the result is an empty string.
    const size_t n = std::wcsftime(buffer, 128, L"%c", &tm);
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(n));
}

QString GetFolderPart(const QString& path)
{
    // Only '/' is treated as a separator. A path with no '/' has no folder part.
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? QString() : path.left(last);
}

bool IsMessageFilePath(const QString& path)
{
    // The test is case-insensitive and matches ".EML" anywhere in the path, not only at its end.
    return path.toUpper().contains(QLatin1String(".EML"));
}

QString FormatCaptionCount(const QString& label, int count)
{
    if (count == 0)
        return label;
    // For example, "Inbox" and 12 give "Inbox (12 )" with a space before the parenthesis, while a
    // zero count leaves the label bare.
    return label + QStringLiteral(" (") + QString::number(count) + QStringLiteral(" )");
}

QString CutForDisplay(const QString& text)
{
    if (text.size() <= kMaxShownHeaderChars)
        return text;
    qsizetype keep = kMaxShownHeaderChars - 1;
    // Steps back one more character when the cut would split a surrogate pair, so the result never
    // ends in half a character.
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

CReportRow BuildMessageRow(const QString& path, const MessageRowFields& fields)
{
    CReportRow row;
    row.Cell(kColIcon).image = kImageMail;
    if (fields.hasAttachment)
        row.Cell(kColAttachment).image = kImageAttachment;
    row.Cell(kColFrom).text = fields.from;
    row.Cell(kColSubject).text = fields.subject;
    // The file path is stored in the message-id column, which is how a row finds its file again.
    row.Cell(kColMessageId).text = path;
    row.Cell(kColDate).text = fields.dateText;
    row.Cell(kColTo).text = fields.to;
    // Bytes of a name that are not UTF-8 show as replacement characters; the hidden cell keeps them.
    row.Cell(kColFolder).text = DisplayFileName(GetFolderPart(path));
    // The raw date is kept beside the formatted text in the row.
    row.date = fields.date;
    return row;
}
