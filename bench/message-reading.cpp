// The listing's reading of message files (summary, then attachment names) against only reading
// the same files' bytes. 10,000 generated messages of 1 KB to 200 KB, a third with attachments,
// the rest with pictures in their HTML body once they outgrow their text, in several charsets
// and transfer encodings. Before it, a figure for the message layer's reading of an HTML body
// without a charset whose one <meta> holds 160,000 distinct attribute names, against the same
// body with one name repeated as often.

#include "mail/MessageReading.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <random>
#include <time.h>
#include <utility>

namespace {

// The number of messages to generate; main replaces it with its first argument, never less than 1.
int kMessages = 10000;

// One generated body style: the sample text is converted into the named charset and then sent with
// the given transfer encoding.
struct Charset
{
    const char* name;
    const char* encoding;   // transfer encoding of the text body
    const char* sample;     // UTF-8 text to convert into the charset
};

// Message i uses entry i % 7, so consecutive messages walk through every charset and encoding
// pairing.
const Charset kCharsets[] = {
    {"utf-8", "quoted-printable", "Gr\u00fc\u00dfe, caf\u00e9 cr\u00e8me \u2013 \u65e5\u672c\u8a9e\u306e\u6587\u7ae0. "},
    {"utf-8", "base64", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! Hello world. "},
    {"iso-8859-1", "quoted-printable", "Ol\u00e1, a\u00e7\u00e3o r\u00e1pida \u00e0 noite. "},
    {"windows-1252", "8bit", "\u201cSmart quotes\u201d \u2013 na\u00efve r\u00e9sum\u00e9 \u20ac5. "},
    {"iso-2022-jp", "7bit", "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c\u3002\u65e5\u672c\u8a9e\u306e\u30e1\u30fc\u30eb\u3067\u3059\u3002 "},
    {"koi8-r", "8bit", "\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435, \u043a\u043e\u043b\u043b\u0435\u0433\u0438. "},
    {"us-ascii", "7bit", "Plain ASCII text for the body of the message. "},
};

// Converts NUL-terminated UTF-8 into the charset through GLib; when g_convert fails and returns
// null, the UTF-8 bytes are kept as they are, and g_free of null does nothing.
QByteArray Convert(const char* utf8, const char* charset)
{
    gsize written = 0;
    gchar* out = g_convert(utf8, -1, charset, "UTF-8", nullptr, &written, nullptr);
    QByteArray bytes = out ? QByteArray(out, qsizetype(written)) : QByteArray(utf8);
    g_free(out);
    return bytes;
}

// Splits base64 into lines of 76 characters, each ended by CRLF, the last one included; 100
// encoded characters give a line of 76 and a line of 24, and empty input gives an empty result.
QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// Each LF becomes a hard CRLF, printable ASCII other than '=' passes through along with the space,
// and every other byte becomes '=' plus two upper-case hex digits: 0xE9 gives =E9, and 0x09 gives
// =09 through the zero padding.
QByteArray QuotedPrintable(const QByteArray& data)
{
    QByteArray out;
    int column = 0;
    for (char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        QByteArray piece;
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ')
            piece = QByteArray(1, char(c));
        else
            piece = QByteArray("=") + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        // A soft break goes in before any piece that would carry the line past 75 characters, so
        // with its '=' no line exceeds 76.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    }
    return out;
}

QByteArray EncodedWord(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Repeats the converted sample until the text reaches `size`, overshooting by less than one
// sample, with a line break after every third sample and one at the end; the transfer encoding is
// applied afterwards, so the result can be larger than `size`.
QByteArray Body(const Charset& cs, qsizetype size, std::mt19937& rng)
{
    QByteArray unit = Convert(cs.sample, cs.name);
    QByteArray text;
    text.reserve(size + unit.size());
    int words = 0;
    while (text.size() < size) {
        text += unit;
        if (++words % 3 == 0)
            text += '\n';
    }
    text += '\n';
    if (qstrcmp(cs.encoding, "base64") == 0)
        return Base64Lines(text);
    if (qstrcmp(cs.encoding, "quoted-printable") == 0)
        return QuotedPrintable(text);
    text.replace("\n", "\r\n");
    (void)rng;
    return text;
}

QByteArray Message(int index, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Sizes spread evenly on a log scale between 1 KB and 200 KB, as mailboxes hold them.
    const qsizetype size = qsizetype(1024.0 * std::pow(200.0, unit(rng)));
    // Index 6, for example, takes us-ascii (6 % 7), has attachments (6 % 3 == 0) and an HTML part
    // (even); index 4 takes iso-2022-jp and an HTML part, with no attachments.
    const Charset& cs = kCharsets[index % std::size(kCharsets)];
    const bool withAttachments = index % 3 == 0;
    const bool withHtml = index % 2 == 0;

    QByteArray m;
    m += "Received: from relay" + QByteArray::number(index % 17) + ".example.net (relay [192.0.2.1])\r\n"
         "\tby mx.example.org with ESMTPS id " + QByteArray::number(index) + ";\r\n"
         "\tTue, 1 Mar 2022 10:" + QByteArray::number(10 + index % 50) + ":00 +0100\r\n";
    m += "Received: from client by relay.example.net; Tue, 1 Mar 2022 10:09:00 +0100\r\n";
    m += "Date: Tue, 1 Mar 2022 10:08:00 +0100\r\n";
    m += "From: " + EncodedWord(QStringLiteral("J\u00e9r\u00f4me Sender %1").arg(index)) + " <sender"
         + QByteArray::number(index) + "@example.org>\r\n";
    m += "To: Bob Receiver <bob@example.net>, \"Doe, Ann\" <ann@example.net>\r\n";
    m += "Cc: =?ISO-8859-1?Q?Andr=E9?= <andre@example.net>\r\n";
    m += "Subject: " + EncodedWord(QStringLiteral("Rapport n\u00b0%1 \u2013 \u65e5\u672c").arg(index)) + "\r\n";
    m += "Message-ID: <" + QByteArray::number(index) + "@example.org>\r\nMIME-Version: 1.0\r\n";

    // Bodies are as long as mail bodies are (up to 20 KB); what the size leaves over is
    // attachments for a third of the messages and pictures of the HTML body for the others.
    const qsizetype textBytes = std::clamp<qsizetype>(size / 3, 300, 20 * 1024);
    // 1200 bytes and the text are subtracted, the text twice when an HTML copy follows: 14,481 -
    // 1200 - 2 * 4827 leaves 3627. The result is never negative.
    const qsizetype rest = std::max<qsizetype>(0, size - 1200 - textBytes * (withHtml ? 2 : 1));
    // Pictures go only to messages without attachments whose leftover exceeds 2048 bytes, so 3627
    // qualifies.
    const bool withPictures = !withAttachments && rest > 2048;
    // The random bytes consume the generator, so each message depends on all earlier ones; with
    // the fixed seed in main, the set is the same on every run.
    QByteArray random(rest, Qt::Uninitialized);
    for (char& c : random)
        c = char(rng());

    const QByteArray tag = QByteArray::number(index);
    QByteArray text = "Content-Type: text/plain; charset=\"" + QByteArray(cs.name) + "\"\r\n"
                      "Content-Transfer-Encoding: " + cs.encoding + "\r\n\r\n" + Body(cs, textBytes, rng);
    QByteArray body = text;
    // A message with pictures gets an HTML part even at an odd index, because the picture is
    // referenced from that part.
    if (withHtml || withPictures) {
        QByteArray html = "Content-Type: text/html; charset=\"" + QByteArray(cs.name) + "\"\r\n"
                          "Content-Transfer-Encoding: " + cs.encoding + "\r\n\r\n<html><body><p>\r\n"
                          + Body(cs, textBytes, rng) + "</p><img src=\"cid:pic" + tag + "@example.org\"></body></html>\r\n";
        // The text and HTML parts become alternatives; with pictures, that pair is wrapped in
        // multipart/related beside an image/png part whose Content-ID matches the cid in the HTML.
        body = "Content-Type: multipart/alternative; boundary=\"alt-" + tag + "\"\r\n\r\n"
               "--alt-" + tag + "\r\n" + text + "\r\n--alt-" + tag + "\r\n" + html + "\r\n--alt-" + tag + "--\r\n";
        if (withPictures)
            body = "Content-Type: multipart/related; boundary=\"rel-" + tag + "\"\r\n\r\n--rel-" + tag + "\r\n"
                   + body + "\r\n--rel-" + tag + "\r\nContent-Type: image/png\r\nContent-ID: <pic" + tag
                   + "@example.org>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(random)
                   + "--rel-" + tag + "--\r\n";
    }
    if (!withAttachments)
        return m + body;

    const QByteArray boundary = "mix-" + tag;
    // With attachments, the body becomes the first part of a multipart/mixed message.
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + body + "\r\n";
    const int count = 1 + index % 3;
    for (int a = 0; a < count; ++a) {
        const QByteArray data = random.mid(a * (rest / count), rest / count);
        m += "--" + boundary + "\r\n";
        if (a == 1)
            m += "Content-Type: application/pdf; name*=utf-8''R%C3%A9sum%C3%A9%20" + QByteArray::number(a) + ".pdf\r\n"
                 "Content-Disposition: attachment; filename*=utf-8''R%C3%A9sum%C3%A9%20" + QByteArray::number(a) + ".pdf\r\n";
        else
            m += "Content-Type: application/octet-stream; name=\"data" + QByteArray::number(a) + ".bin\"\r\n"
                 "Content-Disposition: attachment; filename=\"data" + QByteArray::number(a) + ".bin\"\r\n";
        // The base64 lines end in CRLF, so the next boundary starts on its own line; a leftover of
        // zero gives an empty attachment part.
        m += "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(data);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

// CPU time of this thread: the machine may be shared, and both sides run on this one thread.
double ThreadSeconds()
{
    // A CPU-time clock does not count time spent blocked, such as waiting for the disk.
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A message whose HTML body names no charset and whose head holds one <meta> of 160,000 names,
// all distinct or one repeated; both bodies are of one length.
QByteArray MetaNamesMessage(bool distinct)
{
    QByteArray names;
    // Each distinct name is i written as four base-26 letters plus a space, 5 bytes in all: i = 27
    // gives "aabb ". 160,000 is below 26^4 = 456,976, so no name repeats, and "name " is also 5
    // bytes, so both bodies have one length.
    for (int i = 0; i < 160000; ++i) {
        const char name[] = {char('a' + i / 17576 % 26), char('a' + i / 676 % 26), char('a' + i / 26 % 26),
                             char('a' + i % 26), ' '};
        names.append(distinct ? name : "name ", sizeof name);
    }
    // The charset appears only as the attribute after all the names, and the MIME header names
    // none.
    return "From: a@example.org\r\nSubject: names\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n"
           "<html><head><meta " + names + "charset=koi8-r></head><body><p>\xf0\xd2\xc9\xd7\xc5\xd4</p></body></html>\r\n";
}

// The best of three readings of the HTML body of the message at `path`, in seconds.
double HtmlBodySeconds(const QString& path, qsizetype& length)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double start = ThreadSeconds();
        // Each round loads and parses the whole message from the file again; `length` keeps the
        // HTML body length from the last round.
        length = LoadMessageFromFile(path).GetHTMLBody().size();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        kMessages = std::max(1, std::atoi(argv[1]));   // a smaller run for profiling
    QTemporaryDir dir;
    dir.setAutoRemove(!qEnvironmentVariableIsSet("KEEP_MESSAGES"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::mt19937 rng(20220301);
    QStringList paths;
    qint64 total = 0;
    for (int i = 0; i < kMessages; ++i) {
        // Names are zero-padded to five digits (m00042.eml), so they sort in index order up to
        // 99,999.
        const QString path = dir.filePath(QStringLiteral("m%1.eml").arg(i, 5, 10, QLatin1Char('0')));
        const QByteArray bytes = Message(i, rng);
        QFile f(path);
        // A short write counts as a failure, so no truncated message is ever timed.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        total += bytes.size();
        paths << path;
    }
    std::printf("generated %d messages, %.1f MB in %s\n", kMessages, double(total) / 1e6, qPrintable(dir.path()));

    const QString distinctPath = dir.filePath(QStringLiteral("meta-distinct.eml"));
    const QString repeatedPath = dir.filePath(QStringLiteral("meta-repeated.eml"));
    for (const auto& [path, distinct] : {std::pair{distinctPath, true}, std::pair{repeatedPath, false}}) {
        const QByteArray bytes = MetaNamesMessage(distinct);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    qsizetype distinctLength = 0;
    qsizetype repeatedLength = 0;
    const double distinctNames = HtmlBodySeconds(distinctPath, distinctLength);
    const double repeatedName = HtmlBodySeconds(repeatedPath, repeatedLength);
    std::printf("read HTML bodies of %lld and %lld characters\n", static_cast<long long>(distinctLength),
                static_cast<long long>(repeatedLength));
    // A ratio near 1 means distinct names cost no more than one repeated name; the lengths printed
    // above let a run check that both bodies were read.
    std::printf("message-reading-meta-names ratio=%.2f ours=%.4f reference=%.4f\n", distinctNames / repeatedName,
                distinctNames, repeatedName);

    // Warm the page cache so that both sides read from memory.
    qint64 checksum = 0;
    // The sizes go into a checksum that is printed, so the reads have a visible use.
    for (const QString& p : paths)
        checksum += ReadBytes(p).size();

    double reference = 1e9;
    double ours = 1e9;
    qint64 attachments = 0;
    int withDate = 0;
    // Each round times the plain read and then the summary read, and each side keeps its best of
    // three.
    for (int round = 0; round < 3; ++round) {
        double start = ThreadSeconds();
        for (const QString& p : paths)
            checksum += ReadBytes(p).size();
        reference = std::min(reference, ThreadSeconds() - start);

        // The counts restart each round, so the printed figures come from the last round alone.
        attachments = 0;
        withDate = 0;
        start = ThreadSeconds();
        for (const QString& p : paths) {
            EmlSummary s;
            ReadEmlSummary(p, s);
            QStringList names;
            GetAttachmentNames(p, names);
            attachments += names.size();
            // A message counts only if both its date and its sender were found.
            withDate += s.Date > 0 && !s.From.isEmpty() ? 1 : 0;
        }
        ours = std::min(ours, ThreadSeconds() - start);
    }
    std::printf("read %d summaries with a date and sender, %lld attachment names (checksum %lld)\n", withDate,
                static_cast<long long>(attachments), static_cast<long long>(checksum));
    if (withDate != kMessages)
        std::fprintf(stderr, "warning: %d messages were not read whole\n", kMessages - withDate);
    std::printf("message-reading ratio=%.2f ours=%.3f reference=%.3f\n", ours / reference, ours, reference);
    return 0;
}
