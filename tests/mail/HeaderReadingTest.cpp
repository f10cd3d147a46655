// How a message's header and the start of its body are read, alike by the quick scan, the full parse
// and the page: repeated address fields, raw 8-bit text, a header without the empty line after it, a
// file without a header, and a header above a nest of parts thousands of levels deep.
#include "mail/BoundedReading.h"
#include "mail/MessageReading.h"
#include "mail/MessageRenderer.h"
#include "mail/MessageScan.h"
#include "support/HostileFolder.h"

#include "MailTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Truncate matters because each case writes to the same path; without it, a shorter case would
// keep the tail of the one before. The result is true only when the file opened and the count
// written equals the whole array, so a short write fails the ASSERT around the call.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One header and the text each reading must give for From, To, Cc and Subject. A null QString
// means the reading must give an empty value, as for Cc where the header has no such field.
struct HeaderCase
{
    const char* name;
    QByteArray header;
    QString from;
    QString to;
    QString cc;
    QString subject;
};

// Each case through both readings: the quick scan (which the list uses first) and the full parse.
TEST(HeaderFields, RepeatedFieldsAndRawBytesReadAsMailReadersReadThem)
{
    // The cases cover which of two repeated fields wins (the first), encoded words carrying raw
    // 8-bit bytes instead of Q escapes, and raw UTF-8 where one bad byte alone becomes U+FFFD.
    // They also cover raw text read as Windows-1252, and raw text that only begins with byte order
    // mark bytes, which must still read as single bytes.
    const HeaderCase cases[] = {
        {"two From fields: the first is the sender",
         "From: First Sender <first@example.org>\nTo: r@example.net\nSubject: s\nFrom: Added <added@example.net>\n",
         QStringLiteral("First Sender <first@example.org>"), QStringLiteral("r@example.net"), QString(), QStringLiteral("s")},
        {"two To and two Cc fields",
         "From: a@example.org\nTo: To One <t1@example.net>\nCc: c1@example.net\nTo: t2@example.net\nCc: c2@example.net\n"
         "Subject: s\n",
         QStringLiteral("a@example.org"), QStringLiteral("To One <t1@example.net>"), QStringLiteral("c1@example.net"),
         QStringLiteral("s")},
        {"raw 8-bit bytes in encoded words read in the word's charset, as in the subject",
         "From: =?iso-8859-1?Q?J\xfcrgen?= <j@example.org>\nTo: =?iso-8859-1?q?J\xfcrgen_M\xfcller?= <jm@example.net>\n"
         "Cc: =?windows-1252?Q?\x93Quoted\x94?= <q@example.net>\nSubject: =?iso-8859-1?Q?J\xfcrgen?=\n",
         QStringLiteral("J\u00fcrgen <j@example.org>"), QStringLiteral("J\u00fcrgen M\u00fcller <jm@example.net>"),
         QStringLiteral("\u201cQuoted\u201d <q@example.net>"), QStringLiteral("J\u00fcrgen")},
        {"raw UTF-8 with one bad byte: only that byte is replaced",
         "From: \xd0\xae\xd0\xbb\xd0\xb8\xd1\x8f \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb0\xff <j@example.org>\n"
         "To: r@example.net\nSubject: \xd0\xae\xd0\xbd\xd0\xb8\xd0\xba\xff\xd0\xbe\xd0\xb4\n",
         QStringLiteral("\u042e\u043b\u0438\u044f \u0418\u0432\u0430\u043d\u043e\u0432\u0430\ufffd <j@example.org>"),
         QStringLiteral("r@example.net"), QString(), QStringLiteral("\u042e\u043d\u0438\u043a\ufffd\u043e\u0434")},
        {"raw Windows-1252 text stays Windows-1252",
         "From: J\xfcrgen M\xfcller <j@example.org>\nTo: r@example.net\nSubject: caf\xe9 \x93quoted\x94\n",
         QStringLiteral("J\u00fcrgen M\u00fcller <j@example.org>"), QStringLiteral("r@example.net"), QString(),
         QStringLiteral("caf\u00e9 \u201cquoted\u201d")},
        {"raw 8-bit text that begins with the bytes of a byte order mark stays Windows-1252",
         "From: \xfe\xff <j@example.org>\nTo: r@example.net\nSubject: \xff\xfe caf\xe9\n",
         QStringLiteral("\u00fe\u00ff <j@example.org>"), QStringLiteral("r@example.net"), QString(),
         QStringLiteral("\u00ff\u00fe caf\u00e9")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty line and a body are appended so each header ends as a well-formed one does,
        // leaving headers without that line to the next test.
        ASSERT_TRUE(WriteFile(path, c.header + "\nbody\n"));
        // The quick scan, the full parse and the header-only read of To are held to the same
        // expectations, so all three must agree field by field.
        mime::MessageScan scan;
        ASSERT_TRUE(scan.ScanFile(path));
        EXPECT_EQ(scan.AddressText(GMIME_ADDRESS_TYPE_FROM), c.from);
        EXPECT_EQ(scan.AddressText(GMIME_ADDRESS_TYPE_TO), c.to);
        EXPECT_EQ(scan.AddressText(GMIME_ADDRESS_TYPE_CC), c.cc);
        EXPECT_EQ(scan.Subject(), c.subject);
        const IMessage full = LoadMessageFromFile(path);
        ASSERT_TRUE(full);
        EXPECT_EQ(full.GetFrom(), c.from);
        EXPECT_EQ(full.GetTo(), c.to);
        EXPECT_EQ(full.GetCC(), c.cc);
        EXPECT_EQ(full.GetSubject(), c.subject);
        // The card's To, read from the header alone.
        EXPECT_EQ(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_TO), c.to);
    }
}

// Takes its argument by value so it can replace in place and return the copy. For example, "Hello
// world\r\n\r\nmore\r\n" becomes "Hello world\n\nmore\n", which lets the CR LF case share the LF
// expectations.
QString Lf(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The fields above a body that follows them without an empty line, and a file without fields: the
// summary (the full parse: the quick scan leaves such a file to it), the list's row and the page.
TEST(HeaderEnd, ABodyWithoutTheEmptyLineBeforeItIsReadByEveryReading)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString from;
        QString subject;
        QString body;
    };
    const QString from = QStringLiteral("a@example.org");
    // A field-shaped line right after the fields is read as a field, so the body starts after it.
    // A non-field line between From and Subject is passed over, while a field-shaped line after
    // body prose stays in the body. When the first line is no field, the whole file, fields
    // further down included, is the body.
    const Case cases[] = {
        {"the body right after the fields", "From: a@example.org\nSubject: s\nHello world\nsecond line\n", from,
         QStringLiteral("s"), QStringLiteral("Hello world\nsecond line\n")},
        {"CR LF", "From: a@example.org\r\nSubject: s\r\nHello world\r\n\r\nmore\r\n", from, QStringLiteral("s"),
         QStringLiteral("Hello world\n\nmore\n")},
        {"a later body line that looks like a field", "From: a@example.org\nSubject: s\nDear Bob,\nNote: at five\nBye\n",
         from, QStringLiteral("s"), QStringLiteral("Dear Bob,\nNote: at five\nBye\n")},
        {"a first body line that has a field's form is a field", "From: a@example.org\nSubject: s\nHello: world\nThe body.\n",
         from, QStringLiteral("s"), QStringLiteral("The body.\n")},
        {"a line that is no field between fields is passed over",
         "From: a@example.org\nthe rest of a broken fold\nSubject: s\n\nbody\n", from, QStringLiteral("s"),
         QStringLiteral("body\n")},
        {"no header", "Dear diary,\nthis is not a message.\n", QString(), QString(),
         QStringLiteral("Dear diary,\nthis is not a message.\n")},
        {"lines that are no field above the fields", "junk one\njunk two\nFrom: a@example.org\n\nbody\n", QString(),
         QString(), QStringLiteral("junk one\njunk two\nFrom: a@example.org\n\nbody\n")},
        {"no header, a second line like a field", "Dear diary,\nNote: no field.\nmore prose\n", QString(), QString(),
         QStringLiteral("Dear diary,\nNote: no field.\nmore prose\n")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(path, c.bytes));
        EmlSummary s;
        // Both start as "unread", so the no-header cases, which expect empty values, prove the
        // summary clears them rather than keeping what was passed in.
        s.From = s.Subject = QStringLiteral("unread");
        ReadEmlSummary(path, s);
        EXPECT_EQ(s.From, c.from);
        EXPECT_EQ(s.Subject, c.subject);
        EXPECT_EQ(Lf(s.TextBody), c.body);
        EmlSummary row;
        // The list's row comes from a bounded read of the same file and must match the summary's
        // From and Subject.
        BoundedMessage(path).ReadHeaderFields(row);
        EXPECT_EQ(row.From, c.from);
        EXPECT_EQ(row.Subject, c.subject);
        // The page is rendered from the bytes in memory, not the file. The expected body is
        // HTML-escaped before the search because the page holds it as markup text.
        const QString page = Lf(QString::fromUtf8(RenderMessageHtml(c.bytes)));
        EXPECT_TRUE(page.contains(c.body.toHtmlEscaped())) << page.toStdString();
    }
}

// The list's row and the card read the top header of a message nested thousands of levels deep,
// and what the parse reaches before its guard; the work stays bounded.
TEST(HeaderFields, TheTopHeaderOfADeepNestIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep.eml"));
    // DeepNest(5000) builds a message whose parts nest 5000 levels below one top header. The
    // values below are what that builder puts in that header.
    ASSERT_TRUE(WriteFile(path, testsupport::hostile::DeepNest(5000)));
    const QString from = QStringLiteral("Hostile Sender <hostile@example.com>");
    const QString subject = QStringLiteral("Nested very deep");
    // Dates are day counts with a fraction, compared to within 1e-6 of a day; .5 is half a day
    // past the day's start.
    const double date = 44999.5;

    EmlSummary s;
    ReadEmlSummary(path, s);
    EXPECT_EQ(s.From, from);
    EXPECT_EQ(s.To, QStringLiteral("Reader <reader@example.com>"));
    EXPECT_EQ(s.Subject, subject);
    EXPECT_NEAR(s.Date, date, 1e-6);
    // Only the text above the nest reaches the summary: no text and no attachment name come from
    // the nested parts.
    EXPECT_EQ(Lf(s.TextBody), QStringLiteral("The text above the nest."));
    QStringList names;
    GetAttachmentNames(path, names);
    EXPECT_TRUE(names.isEmpty());

    const IMessage full = LoadMessageFromFile(path);
    ASSERT_TRUE(full);
    // PartsCut reports that the full parse stopped at its guard rather than descending all 5000
    // levels.
    EXPECT_TRUE(full.PartsCut());

    const BoundedMessage bounded(path);
    ASSERT_TRUE(bounded.IsRead());
    // The bounded read must report its own cut, yet its row still carries the top header's From,
    // Subject and date.
    EXPECT_TRUE(bounded.Cut()) << "parts were left unread";
    EmlSummary row;
    bounded.ReadHeaderFields(row);
    EXPECT_EQ(row.From, from);
    EXPECT_EQ(row.Subject, subject);
    EXPECT_NEAR(row.Date, date, 1e-6);
    // To is read from the header alone, so the nest below never reaches this reading.
    EXPECT_EQ(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_TO), QStringLiteral("Reader <reader@example.com>"));
}

} // namespace
