// The quick message scan against the full reading over arbitrary bytes: whatever the scanner takes
// must read field for field exactly as the message object LoadMessageFromFile gives, and a file the
// full reading cannot load must never be taken, unless only its guard against nested multiparts
// refuses it. A difference prints both readings and aborts.

#include "mail/MessageReading.h"
#include "mail/MessageScan.h"
#include "mail/MimeSupport.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

QString InputPath()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz-message-scan-%1.eml").arg(::getpid());
    return path;
}

struct Reading
{
    double received = 0;
    double sent = 0;
    QString from, to, cc, bcc, subject, html, text;
    QStringList names;
};

Reading FullReading(const IMessage& m)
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
    IBodyParts attachments = m.GetAttachments();
    for (long i = 1; i <= attachments.GetCount(); ++i)
        r.names.append(attachments.GetItem(i).GetFileName());
    return r;
}

Reading ScannedReading(const mime::MessageScan& s)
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
    r.names = s.AttachmentFileNames();
    return r;
}

std::string Spelled(const QString& s)
{
    std::string out = "\"";
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"') {
            out += '\\';
            out += char(u);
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

std::string SpelledList(const QStringList& l)
{
    std::string out = "[";
    for (qsizetype i = 0; i < l.size(); ++i)
        out += (i ? ", " : "") + Spelled(l[i]);
    return out + "]";
}

std::vector<std::string> Differences(const Reading& full, const Reading& fast)
{
    std::vector<std::string> out;
    auto date = [&](const char* field, double a, double b) {
        if (a == b)
            return;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s: full path %.17g, scanner %.17g", field, a, b);
        out.push_back(buf);
    };
    auto text = [&](const char* field, const QString& a, const QString& b) {
        if (a != b)
            out.push_back(std::string(field) + ":\n    full path: " + Spelled(a) + "\n    scanner:   " + Spelled(b));
    };
    date("ReceivedOleDate", full.received, fast.received);
    date("SentOleDate", full.sent, fast.sent);
    text("From", full.from, fast.from);
    text("To", full.to, fast.to);
    text("Cc", full.cc, fast.cc);
    text("Bcc", full.bcc, fast.bcc);
    text("Subject", full.subject, fast.subject);
    text("HTML body", full.html, fast.html);
    text("text body", full.text, fast.text);
    if (full.names != fast.names)
        out.push_back("attachment names:\n    full path: " + SpelledList(full.names) + "\n    scanner:   "
                      + SpelledList(fast.names));
    return out;
}

[[noreturn]] void Fail(const char* how, const std::vector<std::string>& details = {})
{
    std::fprintf(stderr, "message scan disagrees with the full path: %s\n", how);
    for (const std::string& d : details)
        std::fprintf(stderr, "  %s\n", d.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = InputPath();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    mime::MessageScan byFile;
    const bool fileTaken = byFile.ScanFile(path);
    mime::MessageScan byBytes;
    const bool bytesTaken = byBytes.Scan(bytes);
    if (bool(byFile) != fileTaken || bool(byBytes) != bytesTaken)
        Fail("the scanner's state does not match what the scan returned");
    if (fileTaken != bytesTaken)
        Fail(fileTaken ? "ScanFile took the file but Scan refused its bytes"
                       : "Scan took the bytes but ScanFile refused the file");
    if (!fileTaken)
        return 0;

    IMessage full;
    Reading expected;
    try {
        full = LoadMessageFromFile(path);
        // The one file the scan may read where the full path gives up: one that names multipart
        // types more often than the full parser's guard allows.
        const auto* raw = reinterpret_cast<const guint8*>(bytes.constData());
        if (!full && mime::TooManyMultiparts(raw, size_t(bytes.size())))
            return 0;
        if (!full)
            Fail("the full path cannot load this file, yet the scanner took it");
        expected = FullReading(full);
    } catch (const ComError&) {
        Fail("the full path raised on a file the scanner took");
    }
    const std::vector<std::string> fileDiffs = Differences(expected, ScannedReading(byFile));
    if (!fileDiffs.empty())
        Fail("ScanFile", fileDiffs);
    const std::vector<std::string> bytesDiffs = Differences(expected, ScannedReading(byBytes));
    if (!bytesDiffs.empty())
        Fail("Scan", bytesDiffs);
    return 0;
}
