/*
 * Tests the message-reading layer against sample files and messages written inline. ReadEmlSummary
 * fills an EmlSummary with addresses, subject, a date and the text and HTML bodies.
 * GetAttachmentNames appends names to a caller's list. LoadMessageFromFile gives a message whose
 * parts and stream stay usable after its file is gone. Unreadable input must leave the caller's
 * record and list exactly as passed. GetSenderFromHeaders goes through a temporary file in a given
 * folder, which must be gone afterwards. AppendStreamToFile adds a stream's content plus CR LF to
 * a target and leaves a part file behind. The shared public samples are read in bulk, and a few
 * are checked field by field.
 */
#include "mail/MessageReading.h"

#include "MailTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One sample under tests/mail/data and what its summary must hold. To, Cc and Bcc are empty where
// the file lacks the field. The date is a day count with a fraction, 0.0 when no date can be read.
struct ReadCase
{
    const char* file;
    const char* from;
    const char* to;
    const char* cc;
    const char* bcc;
    const char* subject;
    double date;
    const char* text;   // the text body holds this
    const char* html;   // the HTML body holds this ("" = no HTML body)
    QStringList attachments;
};

// Lets gtest name a failing parameter by its file instead of printing the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.file; }

class ReadFixture : public ::testing::TestWithParam<ReadCase> {};

// Bodies are checked by containment, since each holds more than the fragment a case names;
// attachment names must match in full and in order.
TEST_P(ReadFixture, SummaryAndAttachments)
{
    const ReadCase& c = GetParam();
    EmlSummary s;
    ReadEmlSummary(MailData(c.file), s);
    EXPECT_EQ(s.From, QString::fromUtf8(c.from));
    EXPECT_EQ(s.To, QString::fromUtf8(c.to));
    EXPECT_EQ(s.CC, QString::fromUtf8(c.cc));
    EXPECT_EQ(s.BCC, QString::fromUtf8(c.bcc));
    EXPECT_EQ(s.Subject, QString::fromUtf8(c.subject));
    EXPECT_NEAR(s.Date, c.date, 1e-6);
    EXPECT_TRUE(s.TextBody.contains(QString::fromUtf8(c.text))) << s.TextBody.toStdString();
    // An empty html fragment means the message must have no HTML body at all, not merely one
    // lacking the fragment.
    if (*c.html)
        EXPECT_TRUE(s.HTMLBody.contains(QString::fromUtf8(c.html))) << s.HTMLBody.toStdString();
    else
        EXPECT_TRUE(s.HTMLBody.isEmpty()) << s.HTMLBody.toStdString();
    QStringList names;
    GetAttachmentNames(MailData(c.file), names);
    EXPECT_EQ(names, c.attachments);
}

// Dates are day counts, so one hour is a twenty-fourth of a day: 10.5 * kHour adds 10 h 30 min,
// that is 0.4375 of a day.
constexpr double kHour = 1.0 / 24.0;

INSTANTIATE_TEST_SUITE_P(
    Messages, ReadFixture,
    ::testing::Values(
        // Newest Received header (the top one) gives the date.
        ReadCase{"plain.eml", "Alice Example <alice@example.org>", "Bob <bob@example.net>, carol@example.net",
                 "Dave <dave@example.net>", "eve@example.net", "Plain hello", 44621 + 10.5 * kHour,
                 "this is plain text.", "", {}},
        ReadCase{"alternative.eml", "alice@example.org", "bob@example.net", "", "", "Alternative",
                 44622 + 8 * kHour, "Plain version \u2013 caf\u00e9", "<p>HTML version caf\u00e9</p>", {}},
        // The related picture belongs to the HTML body; the PDF is an attachment.
        ReadCase{"related.eml", "alice@example.org", "bob@example.net", "", "", "Related with picture",
                 44623 + 9 * kHour, "See the picture.", "cid:pic1@example.org", {"report.pdf"}},
        // RFC 2231 and encoded-word names decoded; an attached message counts; the unnamed part
        // follows the named ones under a made name.
        ReadCase{"mixed.eml", "alice@example.org", "bob@example.net", "", "", "Mixed attachments",
                 44624 + 11 * kHour, "Body text.", "",
                 {"first.bin", "R\u00e9sum\u00e9 final.txt", "\u00fcber.gif", "forwarded.eml", "Part 1.bin"}},
        ReadCase{"encoded_words.eml", "J\u00e9r\u00f4me M\u00fcller <jerome@example.org>",
                 "Andr\u00e9 <andre@example.net>, Zo\u00eb <zoe@example.net>", "", "",
                 "Caf\u00e9 cr\u00e8me\u2013 \u65e5\u672c  and a folded\ttail", 44625, "body", "", {}},
        // Raw 8-bit headers: UTF-8 where it is valid, else Windows-1252.
        ReadCase{"raw8bit.eml", "J\u00e9r\u00f4me <j@example.org>", "Andr\u00e9 <a@example.net>", "", "",
                 "Na\u00efve caf\u00e9", 44626 + 13 * kHour, "LF only body", "", {}},
        // A display name folded over two lines reads as one line.
        ReadCase{"folded_names.eml", "Alice Example <alice@example.org>", "Bob\tBuilder <bob@example.net>", "", "",
                 "Folded names", 44621 + 10.5 * kHour, "x", "", {}},
        ReadCase{"no_received.eml", "alice@example.org", "", "", "", "No received", 44627 + 16.75 * kHour, "x",
                 "", {}},
        ReadCase{"no_date.eml", "alice@example.org", "", "", "", "No date at all", 0.0, "x", "", {}},
        ReadCase{"received_1851.eml", "alice@example.org", "", "", "", "Received before 1900", 44628.25, "x",
                 "", {}},
        // Dates that cannot be read count as none and the reading goes on.
        ReadCase{"bad_dates.eml", "alice@example.org", "", "", "", "Unreadable dates", 0.0, "x", "", {}},
        ReadCase{"qp_latin1.eml", "alice@example.org", "", "", "", "QP latin", 44629 + 10 * kHour,
                 "Gr\u00fc\u00dfe aus K\u00f6ln, a soft break.", "", {}},
        ReadCase{"broken_boundary.eml", "alice@example.org", "", "", "", "Broken boundary", 44630 + 10 * kHour,
                 "", "", {}},
        ReadCase{"truncated.eml", "alice@example.org", "", "", "", "Truncated", 44630 + 10 * kHour, "first part",
                 "", {"half.pdf"}}),
    [](const auto& info) {
        QString n = QString::fromUtf8(info.param.file);
        // Test names are file names without the four-character ".eml" ending, so "plain.eml" gives
        // "plain".
        n.chop(4);
        return n.toStdString();
    });

// Fills every field with a value no reading produces, so ExpectUntouched can tell a reader that
// wrote nothing from one that cleared or set fields.
EmlSummary Preset()
{
    EmlSummary s;
    s.BCC = s.CC = s.From = s.To = s.HTMLBody = s.TextBody = s.Subject = QStringLiteral("keep");
    s.Date = 123.5;
    return s;
}

void ExpectUntouched(const EmlSummary& s)
{
    // Walks pointers to the seven string fields so one loop checks them all; the date is checked
    // apart against the same 123.5.
    for (const QString* f : {&s.BCC, &s.CC, &s.From, &s.To, &s.HTMLBody, &s.TextBody, &s.Subject})
        EXPECT_EQ(*f, QStringLiteral("keep"));
    EXPECT_EQ(s.Date, 123.5);
}

TEST(ReadEmlSummary, UnreadableInputLeavesTheRecordAsPassed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("empty.eml"));
    const QString binary = dir.filePath(QStringLiteral("binary.eml"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.eml"));
    // The temporary QFile creates the file and closes it when the statement ends, leaving it at
    // zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile f(binary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes;
        // Each byte is the low 8 bits of i times a constant: i = 1 gives 7919 & 0xFF = 0xEF, i = 2
        // gives 15838 & 0xFF = 0xDE.
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 7919) & 0xFF));
        f.write(bytes);
    }
    // A named pipe. A plain open for reading blocks until a writer appears, so this path checks
    // that the readers return for it rather than wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Larger than any message is read into memory; sparse, so it costs no disk.
    const QString huge = dir.filePath(QStringLiteral("huge.eml"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("From: a@example.org\r\nSubject: huge\r\n\r\n");
        // Only the first 38 bytes are a header. resize stretches the file to 600 MiB, past the
        // size any message is read into memory, so even that header must not be read.
        ASSERT_TRUE(f.resize(qint64(600) * 1024 * 1024));
    }
    // Six inputs must each fail quietly: a missing file, an empty one, binary bytes, a pipe, a
    // directory and the oversized file. For each, every summary field keeps its preset value, the
    // list keeps "old" and gains nothing, and the loaded message tests false.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.eml")), empty, binary, fifo, dir.path(), huge}) {
        SCOPED_TRACE(path.toStdString());
        EmlSummary s = Preset();
        ReadEmlSummary(path, s);
        ExpectUntouched(s);
        QStringList names{QStringLiteral("old")};
        GetAttachmentNames(path, names);
        EXPECT_EQ(names, QStringList{QStringLiteral("old")});
        EXPECT_FALSE(LoadMessageFromFile(path));
    }
}

// Messages that independent readers read differently from a naive one: each must keep the field
// the case names (the scan and the parsed message are compared over the same shapes elsewhere).
TEST(ReadEmlSummary, ReadsWhatCarelessSendersWrite)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString from;
        QString subject;
        double date;          // kNoOleDate: not checked
        QString text;         // the text body holds this
        QString html;         // the HTML body holds this ("" = none)
        QStringList names;
    };
    // Shared first fields for the cases that vary only the body and its types, each of which
    // therefore expects Alice's From and Subject "s".
    const QByteArray head = "From: Alice <alice@example.org>\nTo: bob@example.net\nSubject: s\n";
    // In the obsolete-time case, the zone -0600 is added to reach UTC: 09:55:06 becomes 15:55:06,
    // which is 57306 seconds or about 0.6633 of a day. In the padded case, From comes back with
    // its display name in double quotes, while Subject, built from the same words, has none.
    const Case cases[] = {
        {"byte-order mark", "\xef\xbb\xbf" "From: Alice <alice@example.org>\nSubject: bom\n\nbody\n",
         QStringLiteral("Alice <alice@example.org>"), QStringLiteral("bom"), kNoOleDate, QStringLiteral("body"), {}, {}},
        // RFC 2045, section 5.2: a type without a subtype reads as text/plain; its name stays.
        {"type without subtype", head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                                        "the text\n--b\nContent-Type: application-x-gzip; name=\"data.gz\"\n"
                                        "Content-Transfer-Encoding: base64\n\nH4sI\n--b--\n",
         QStringLiteral("Alice <alice@example.org>"), QStringLiteral("s"), kNoOleDate, QStringLiteral("the text"), {},
         {QStringLiteral("data.gz")}},
        {"type without subtype, inline", head + "Content-Type: text; charset=utf-8\n\nGr\xc3\xbc\xc3\x9f" "e\n",
         QStringLiteral("Alice <alice@example.org>"), QStringLiteral("s"), kNoOleDate, QStringLiteral("Gr\u00fc\u00dfe"),
         {}, {}},
        {"padded encoded words", "From: =?UTF-8?B?TXlTdXJ2ZXk=?= =?UTF-8?B?LmNvbSAmIEM=?= <s@example.org>\n"
                                 "Subject: =?UTF-8?B?TXlTdXJ2ZXk=?= =?UTF-8?B?LmNvbSAmIEM=?=\n\nbody\n",
         QStringLiteral("\"MySurvey.com & C\" <s@example.org>"), QStringLiteral("MySurvey.com & C"), kNoOleDate,
         QStringLiteral("body"), {}, {}},
        {"padded words split inside a character", "From: a@example.org\nSubject: =?utf-8?b?w6k=?= =?UTF-8?B?w6k=?="
                                                  "\n =?utf-8?b?Y2Fmw6k=?=x\n\nbody\n",
         QStringLiteral("a@example.org"), QStringLiteral("\u00e9\u00e9caf\u00e9x"), kNoOleDate, QStringLiteral("body"), {},
         {}},
        // Each word of ISO-2022-JP ends by going back to ASCII, which the next word leaves again;
        // a careless sender splits a character between words.
        {"ISO-2022-JP words side by side", "From: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n =?iso-2022-jp?b?GyRCJUYbKEI=?= "
                                           "<t@example.jp>\nSubject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n"
                                           "  =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= =?ISO-2022-JP?Q?=1B$B$3$?= "
                                           "=?ISO-2022-JP?Q?s=1B(B?=\n\nbody\n",
         QStringLiteral(u"\u30c6\u30b9\u30c8\u30c6 <t@example.jp>"),
         QStringLiteral(u"\u30c6\u30b9\u30c8\u30c6\u30b9\u30c8\u3053\u3093"), kNoOleDate, QStringLiteral("body"), {}, {}},
        // RFC 2822, section 4.3: comments and blanks around the colons of the time.
        {"obsolete time of day", "From: a@example.org\nSubject: d\nDate: Tue, 1 Mar 2022 09(comment):   55  :  06 -0600\n\nb\n",
         QStringLiteral("a@example.org"), QStringLiteral("d"), 44621 + (15 * 3600 + 55 * 60 + 6) / 86400.0,
         QStringLiteral("b"), {}, {}},
        // RFC 2387: without a start, the root is the part of the declared type.
        {"related root by type", head + "Content-Type: multipart/related; type=\"text/html\"; boundary=r\n\n--r\n"
                                        "Content-Type: image/png\nContent-ID: <p@x>\n\npng\n--r\n"
                                        "Content-Type: text/html\n\n<p>root</p>\n--r--\n",
         QStringLiteral("Alice <alice@example.org>"), QStringLiteral("s"), kNoOleDate, QString(), QStringLiteral("<p>root</p>"),
         {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("m.eml"));
        {
            QFile f(path);
            // Truncate is needed because one path serves every case, and a shorter message would
            // otherwise keep the end of the last.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        EmlSummary s;
        ReadEmlSummary(path, s);
        EXPECT_EQ(s.From, c.from);
        EXPECT_EQ(s.Subject, c.subject);
        // Only cases that give a date compare it; for the rest, whatever date the reader found
        // goes unchecked.
        if (c.date != kNoOleDate)
            EXPECT_NEAR(s.Date, c.date, 1e-6);
        EXPECT_TRUE(s.TextBody.contains(c.text)) << s.TextBody.toStdString();
        if (c.html.isEmpty())
            EXPECT_TRUE(s.HTMLBody.isEmpty()) << s.HTMLBody.toStdString();
        else
            EXPECT_TRUE(s.HTMLBody.contains(c.html)) << s.HTMLBody.toStdString();
        QStringList names;
        GetAttachmentNames(path, names);
        EXPECT_EQ(names, c.names);
    }
}

// A mailbox separator line, starting "From " without a colon, sits above the fields. It must be
// passed over rather than read as the From field, and the lines after it end in bare line feeds.
TEST(ReadEmlSummary, ReadsAMailboxSeparatorLineAndBareLineFeeds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("From someone@example.org Mon May  2 16:07:05 2005\nFrom: Someone <someone@example.org>\n"
            "Subject: After the separator\n\nbody\n");
    f.close();
    EmlSummary s;
    ReadEmlSummary(path, s);
    EXPECT_EQ(s.From, QStringLiteral("Someone <someone@example.org>"));
    EXPECT_EQ(s.Subject, QStringLiteral("After the separator"));
}

TEST(GetAttachmentNames, AppendsAfterNamesAlreadyThere)
{
    QStringList names{QStringLiteral("earlier.txt")};
    GetAttachmentNames(MailData("related.eml"), names);
    GetAttachmentNames(MailData("truncated.eml"), names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("earlier.txt"), QStringLiteral("report.pdf"),
                                  QStringLiteral("half.pdf")}));
}

// The subject, the parts and their decoded content must all stay readable after the source file is
// removed.
TEST(LoadMessageFromFile, MessageOutlivesItsStreamAndFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.eml"));
    ASSERT_TRUE(QFile::copy(MailData("mixed.eml"), path));
    IMessage m = LoadMessageFromFile(path);
    ASSERT_TRUE(m);
    QFile::remove(path);
    EXPECT_EQ(m.GetSubject(), QStringLiteral("Mixed attachments"));
    IBodyParts attachments = m.GetAttachments();
    // Asserted rather than expected, so GetItem(2) below is never called on a shorter list.
    ASSERT_EQ(attachments.GetCount(), 5);   // the unnamed one included
    // GetAttachments keeps the message's own order, with the unnamed part at index 2 and an empty
    // file name. The names list from GetAttachmentNames puts that part last as "Part 1.bin".
    EXPECT_EQ(attachments.GetItem(2).GetFileName(), QString());
    Stream content = attachments.GetItem(1).GetDecodedContentStream();
    EXPECT_EQ(content.Read(), QByteArray("AAAA"));
}

TEST(GetSenderFromHeaders, ReadsFromThroughATemporaryFileThatIsRemoved)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // U+0141 reaches the file as its low byte 0x41 ('A').
    const QString headers = QStringLiteral("Received: by mx\r\nFrom: \u0141lice <alice@example.org>\r\n"
                                           "Subject: s\r\n\r\n");
    // Only the From field gives the sender; the Received line above it is skipped.
    EXPECT_EQ(GetSenderFromHeaders(folder, headers), QStringLiteral("Alice <alice@example.org>"));
    // An empty folder afterwards shows that the temporary file was removed.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(GetSenderFromHeaders, TitleLineAboveTheHeaders)
{
    QTemporaryDir dir;
    const QString headers = QStringLiteral("Internet Headers Version 2.0\r\n"
                                           "From: Bob <bob@example.net>\r\nSubject: s\r\n\r\n");
    EXPECT_EQ(GetSenderFromHeaders(dir.path() + QLatin1Char('/'), headers), QStringLiteral("Bob <bob@example.net>"));
}

TEST(GetSenderFromHeaders, EmptyTextWritesNothingAndGivesAnEmptySender)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Empty text gives an empty sender, and the empty folder shows no file was written.
    EXPECT_EQ(GetSenderFromHeaders(folder, QString()), QString());
    EXPECT_TRUE(QDir(folder).isEmpty());
    // A folder that does not exist gives an empty sender, even for text whose From field is
    // present.
    EXPECT_EQ(GetSenderFromHeaders(folder + QStringLiteral("no/such/"), QStringLiteral("From: a@b\r\n\r\n")),
              QString());
    // Control bytes without any field also give an empty sender, and the folder is again left
    // empty.
    EXPECT_EQ(GetSenderFromHeaders(folder, QStringLiteral("\x01\x02 not headers")), QString());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// Gives no bytes when the file cannot be opened, so a target that was never created compares
// unequal to any written content.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AppendStreamToFile, AppendsEachContentWithCrLfAndKeepsThePartFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString target = folder + QStringLiteral("out.mht");
    for (const char* text : {"first", "second"}) {
        Stream s = Stream::Create();
        s.Open();
        s.Write(text);
        // Each call appends the stream's bytes and a CR LF, so the two calls give
        // "first\r\nsecond\r\n", 15 bytes in all.
        AppendStreamToFile(folder, target, s);
    }
    EXPECT_EQ(ReadAll(target), QByteArray("first\r\nsecond\r\n"));
    // The part file is rewritten on each call and kept, so it holds only the last stream's
    // content.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("temp12as.part")), QByteArray("second"));
}

TEST(AppendStreamToFile, EmptyOrClosedStreamLeavesTheTargetAlone)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString target = folder + QStringLiteral("out.mht");
    Stream empty = Stream::Create();
    empty.Open();
    // An open stream with no bytes appends nothing and does not create the target.
    AppendStreamToFile(folder, target, empty);
    EXPECT_FALSE(QFile::exists(target));
    // A closed stream cannot be saved, so no part file exists and nothing raises.
    AppendStreamToFile(folder, target, Stream::Create());
    EXPECT_FALSE(QFile::exists(target));
}

TEST(AppendStreamToFile, WholeMessageStream)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString target = folder + QStringLiteral("msg.mht");
    IMessage m = LoadMessageFromFile(MailData("plain.eml"));
    ASSERT_TRUE(m);
    // The message's whole stream is appended header first, so the target begins with the sample's
    // first field.
    AppendStreamToFile(folder, target, m.GetStream());
    const QByteArray bytes = ReadAll(target);
    EXPECT_TRUE(bytes.startsWith("Received: "));
    // The body's last line may be followed by one or two CR LF pairs, and both are accepted.
    EXPECT_TRUE(bytes.endsWith("this is plain text.\r\n\r\n") || bytes.endsWith("this is plain text.\r\n"))
        << bytes.right(40).toStdString();
    // "t.\n" would be the body's last line ending in a bare line feed instead of CR LF.
    EXPECT_FALSE(bytes.contains("t.\n")) << "bare line feed";
}

// Every public sample is read without a crash or hang.
TEST(SharedFixtures, EveryMessageIsReadQuietly)
{
    REQUIRE_SHARED_FIXTURES();
    int files = 0;
    QDirIterator it(testsupport::FixturesDir() + QStringLiteral("/eml"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EmlSummary s;
        ReadEmlSummary(path, s);
        QStringList names;
        GetAttachmentNames(path, names);
        ++files;
    }
    // More than 50 files must be visited, so a missing or misplaced fixtures folder fails instead
    // of passing with nothing read.
    EXPECT_GT(files, 50);
}

// Expected From, To, Subject and attachment names for one public sample, given by its path under
// the shared eml folder.
struct FixtureCase
{
    const char* file;
    const char* from;
    const char* to;
    const char* subject;
    QStringList attachments;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class SharedFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(SharedFixture, FieldsAsTheMessageSaysThem)
{
    REQUIRE_SHARED_FIXTURES();
    const FixtureCase& c = GetParam();
    const QString path = testsupport::FixturesDir() + QStringLiteral("/eml/") + QString::fromUtf8(c.file);
    EmlSummary s;
    ReadEmlSummary(path, s);
    EXPECT_EQ(s.From, QString::fromUtf8(c.from));
    EXPECT_EQ(s.To, QString::fromUtf8(c.to));
    EXPECT_EQ(s.Subject, QString::fromUtf8(c.subject));
    QStringList names;
    GetAttachmentNames(path, names);
    EXPECT_EQ(names, c.attachments);
}

// Cases are named by index, since the file paths hold '/' and '.', which gtest does not allow in
// parameter names.
INSTANTIATE_TEST_SUITE_P(
    Public, SharedFixture,
    ::testing::Values(
        FixtureCase{"rfc2822/example01.eml", "John Doe <jdoe@machine.example>", "Mary Smith <mary@example.net>",
                    "Saying Hello", {}},
        FixtureCase{"attachment_emails/attachment_pdf.eml", "Test Tester <xxxx@xxxx.com>",
                    "xxxx@xxxx.com, xxxx@xxxx.com", "Another PDF with \U0001F389 Unicode chars in it \U0001F37F",
                    {"broken.pdf"}},
        FixtureCase{"attachment_emails/attachment_nonascii_filename.eml", "foo@example.com", "blah@example.com",
                    "testing", {"ci\u00eble.txt"}},
        FixtureCase{"attachment_emails/attachment_message_rfc822.eml", "foo@example.com", "blah@example.com",
                    "testing", {"ForwardedMessage.eml"}},
        FixtureCase{"attachment_emails/attachment_with_base64_encoded_name.eml",
                    "xxxxxxxxx xxxxxxx <xxxxxxxxx.xxxxxxx@gmail.com>", "xxxxx xxxx <xxxxx@xxxxxxxxx.com>",
                    "Fwd: Signed email causes file attachments", {"This is a test.pdf"}},
        FixtureCase{"multi_charset/japanese.eml", "Mikel Lindsaar <raasdnil@gmail.com>",
                    "\u307f\u3051\u308b <raasdnil@gmail.com>", "\u307e\u307f\u3080\u3081\u3082", {}},
        FixtureCase{"rfc6532/utf8_headers.eml", "J\u00f6hn Doe <jd\u00f6e@m\u00e4chine.example>",
                    "M\u00e4ry Smith <m\u00e4ry@ex\u00e4mple.net>", "S\u00e4ying Hello", {}},
        FixtureCase{"plain_emails/raw_email.eml", "Jamis Buck <jamis@37signals.com>",
                    "willard15georgina@jamis.backpackit.com",
                    "NOTE: \ud55c\uad6d\ub9d0\ub85c \ud558\ub294 \uac83", {}}),
    [](const auto& info) { return std::to_string(info.index); });

} // namespace

namespace {

// The file at one path is replaced between calls. A result kept by path from the first read would
// give report.pdf instead of half.pdf, and after removal a name instead of none.
TEST(GetAttachmentNames, ReadsTheFileAnewWhenItChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changing.eml"));
    ASSERT_TRUE(QFile::copy(MailData("related.eml"), path));
    EmlSummary s;
    ReadEmlSummary(path, s);
    EXPECT_EQ(s.Subject, QStringLiteral("Related with picture"));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(MailData("truncated.eml"), path));
    QStringList names;
    GetAttachmentNames(path, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("half.pdf")});
    QFile::remove(path);
    names.clear();
    GetAttachmentNames(path, names);
    EXPECT_TRUE(names.isEmpty());
}

} // namespace
