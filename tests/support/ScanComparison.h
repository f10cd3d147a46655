/*
 * Puts two readings of one message side by side, the message object's (FullReading) and the quick
 * scan's (ScannedReading), both in the same Reading shape. Differences then checks each field in a
 * fixed order and returns one line per field that differs. Text fields show the first differing
 * character and a window of both texts around it, spelled out by Spelled so that blanks and
 * control characters can be seen. Dates show the exact double and, where it converts, the local
 * time. An empty result means the two readings agree.
 */
#pragma once
// @short Both readings of one message file, the quick scan's and the message object's, field by
// field, and their differences spelled out so that blanks and look-alikes show.

#include "mail/MessageReading.h"
#include "mail/MessageScan.h"
#include "mail/OleDate.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// One record for both readings, so Differences can compare them field by field without knowing
// where each came from.
struct Reading
{
    // Both dates start as kNoOleDate, which DateText prints without a calendar time.
    double received = kNoOleDate;
    double sent = kNoOleDate;
    QString from, to, cc, bcc, subject, html, text;
    QStringList attachmentNames;
};

inline Reading FullReading(const IMessage& m)
{
    Reading r;
    r.received = m.GetReceivedTime();
    r.sent = m.GetSentOn();
    r.from = m.GetFrom();
    r.to = m.GetTo();
    r.cc = m.GetCC();
    r.bcc = m.GetBCC();
    r.subject = m.GetSubject();
    r.html = m.GetHTMLBody();
    r.text = m.GetTextBody();
    r.attachmentNames = m.GetListedAttachmentNames();
    return r;
}

// BodyText(true) gives the HTML body and BodyText(false) the plain text, matching GetHTMLBody and
// GetTextBody on the full path.
inline Reading ScannedReading(const mime::MessageScan& s)
{
    Reading r;
    r.received = s.ReceivedOleDate();
    r.sent = s.SentOleDate();
    r.from = s.AddressText(GMIME_ADDRESS_TYPE_FROM);
    r.to = s.AddressText(GMIME_ADDRESS_TYPE_TO);
    r.cc = s.AddressText(GMIME_ADDRESS_TYPE_CC);
    r.bcc = s.AddressText(GMIME_ADDRESS_TYPE_BCC);
    r.subject = s.Subject();
    r.html = s.BodyText(true);
    r.text = s.BodyText(false);
    r.attachmentNames = s.ListedAttachmentNames();
    return r;
}

// Text as C source would spell it, so that blanks, control characters and look-alikes show.
inline std::string Spelled(const QString& s)
{
    std::string out = "\"";
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\n";
        } else if (u == u'\r') {
            out += "\\r";
        } else if (u == u'\t') {
            out += "\\t";
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(u));
            out += buf;
        }
    }
    return out + '"';
}

inline void CompareText(const char* field, const QString& full, const QString& fast, std::vector<std::string>& out)
{
    if (full == fast)
        return;
    // If one text is a prefix of the other, at stops at the shorter length, which marks where the
    // extra text starts.
    qsizetype at = 0;
    while (at < full.size() && at < fast.size() && full[at] == fast[at])
        ++at;
    constexpr qsizetype kBefore = 40;
    constexpr qsizetype kShown = 200;
    // The window starts up to 40 characters before the difference and shows 200 characters. For
    // example, at 100 it shows characters 60 to 259, with leading dots, and trailing dots when the
    // text is longer than 260.
    const qsizetype from = std::max<qsizetype>(0, at - kBefore);
    auto window = [&](const QString& s) {
        return (from > 0 ? std::string("...") : std::string()) + Spelled(s.mid(from, kShown))
               + (from + kShown < s.size() ? "..." : "");
    };
    std::ostringstream o;
    o << field << ": first difference at character " << at << " (lengths " << full.size() << " and "
      << fast.size() << ")\n      full path: " << window(full) << "\n      scanner:   " << window(fast);
    out.push_back(o.str());
}

inline std::string DateText(double ole)
{
    std::ostringstream o;
    // Seventeen significant digits tell apart any two doubles that differ, so dates that are
    // nearly equal do not print the same.
    o << std::setprecision(17) << ole;
    QDateTime local;
    // The calendar time is added only for a real date that OleDateToDateTime accepts; otherwise
    // only the number is shown.
    if (ole != kNoOleDate && OleDateToDateTime(ole, local))
        o << " (" << local.toString(Qt::ISODateWithMs).toStdString() << ")";
    return o.str();
}

inline void CompareDate(const char* field, double full, double fast, std::vector<std::string>& out)
{
    if (full == fast)
        return;
    out.push_back(std::string(field) + ": full path " + DateText(full) + ", scanner " + DateText(fast));
}

inline std::string SpelledList(const QStringList& l)
{
    std::string out = std::to_string(l.size()) + " [";
    for (qsizetype i = 0; i < l.size(); ++i)
        out += (i ? ", " : "") + Spelled(l[i]);
    return out + "]";
}

inline std::vector<std::string> Differences(const Reading& full, const Reading& fast)
{
    std::vector<std::string> out;
    CompareDate("ReceivedOleDate", full.received, fast.received, out);
    CompareDate("SentOleDate", full.sent, fast.sent, out);
    CompareText("From", full.from, fast.from, out);
    CompareText("To", full.to, fast.to, out);
    CompareText("Cc", full.cc, fast.cc, out);
    CompareText("Bcc", full.bcc, fast.bcc, out);
    CompareText("Subject", full.subject, fast.subject, out);
    CompareText("HTML body", full.html, fast.html, out);
    CompareText("text body", full.text, fast.text, out);
    // Compared as ordered lists, so the same names in a different order still count as a
    // difference.
    if (full.attachmentNames != fast.attachmentNames)
        out.push_back("attachment names: full path " + SpelledList(full.attachmentNames) + ", scanner "
                      + SpelledList(fast.attachmentNames));
    return out;
}

} // namespace testsupport
