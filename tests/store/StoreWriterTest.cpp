// Stores written by the builder, read back by the independent readers readpst and pffexport.

#include "support/StoreWriterTools.h"

#include "store/writer/StoreBuilder.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace storewriter;
using storewritertest::SReaderOutput;

namespace {

using storewritertest::AllCombos;
using storewritertest::ComboName;
using storewritertest::Pattern;
using storewritertest::SCombo;

// kPdf and kInnerBin have different lengths (2000 and 5000 bytes), so the byte-for-byte
// comparisons of the extracted files fail if the two attachments are swapped or altered.
const QByteArray kPdf = Pattern(2000, 1);
const QByteArray kInnerBin = Pattern(5000, 2);
// Each line is 33 characters, so 700 repeats give 23,100 characters. The readers receive this as a
// body large enough to need more than one block.
const QString kLongBody = QStringLiteral("Long body line with some words.\r\n").repeated(700); // over 8 KiB: a data tree
// Both the first and the second message carry this RTF. The readpst test therefore expects exactly
// two decompressed RTF files, each equal to it.
const QByteArray kRtf = "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}} Rtf body text here, here and here.\\par }";

// Builds the shared tree: Inbox holds two messages and a Projects subfolder holding one long
// message. Each parameterized test writes this same tree with its own layout and encoding.
CStoreBuilder SampleStore()
{
    CStoreBuilder b;
    // Folders under Top() show up as "Personal Folders/…" in readpst output and as "Top of
    // Personal Folders/…" in pffexport output, and the path checks rely on this.
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    SFolder& projects = inbox.AddFolder(QStringLiteral("Projects"));

    SMessage& m = inbox.AddMessage();
    m.subject = QStringLiteral("Quarterly report");
    m.senderName = QStringLiteral("Alice Example");
    m.senderEmail = QStringLiteral("alice@example.com");
    // The time zone is given explicitly as UTC, so the stored time does not depend on the host's
    // zone.
    m.submitTime = QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
    // Both readers are checked for the X-Check line, which proves the transport headers pass
    // through unchanged.
    m.transportHeaders = QStringLiteral("Received: from mx.example.com\r\nX-Check: kept\r\nSubject: Quarterly report\r\n\r\n");
    m.body = QStringLiteral("Plain body of the report.");
    m.html = QStringLiteral("<html><body><p>Html body of the report</p></body></html>");
    m.rtf = kRtf;
    // The recipient with 2 in its third field is the one the readpst test expects on the "Cc:"
    // line.
    m.recipients = {{QStringLiteral("Bob Builder"), QStringLiteral("bob@example.com"), 1},
                    {QStringLiteral("Carol Copy"), QStringLiteral("carol@example.com"), 2}};
    SAttachment pdf;
    pdf.filename = QStringLiteral("report.pdf");
    pdf.mimeType = QStringLiteral("application/pdf");
    pdf.data = kPdf;
    m.attachments.append(pdf);
    // The inner message is attached only through `embedded`, with no filename. Its own inner.bin
    // sits one level deeper, and pffexport is expected to place it beneath the outer message's
    // Attachments/ folder.
    auto inner = std::make_shared<SMessage>();
    inner->subject = QStringLiteral("Inner message");
    inner->senderName = QStringLiteral("Dave Inner");
    inner->senderEmail = QStringLiteral("dave@example.com");
    inner->body = QStringLiteral("Body of the inner message.");
    SAttachment innerFile;
    innerFile.filename = QStringLiteral("inner.bin");
    innerFile.data = kInnerBin;
    inner->attachments.append(innerFile);
    SAttachment embedded;
    embedded.embedded = inner;
    m.attachments.append(embedded);

    SMessage& second = inbox.AddMessage();
    second.subject = QStringLiteral("Lunch");
    second.senderName = QStringLiteral("Erin");
    second.senderEmail = QStringLiteral("erin@example.com");
    second.body = QStringLiteral("Noon?");
    // This second RTF body raises the readpst count of -rtf-body.rtf files to two.
    second.rtf = kRtf;

    // Only this message lives in Projects, so its output path checks the nesting of folders.
    SMessage& deep = projects.AddMessage();
    deep.subject = QStringLiteral("Long one");
    deep.senderName = QStringLiteral("Frank");
    deep.senderEmail = QStringLiteral("frank@example.com");
    deep.body = kLongBody;
    return b;
}

// SetUp writes a fresh store into a new temporary directory for each SCombo. The reader outputs of
// one combination therefore never mix with another's.
class StoreWriterCrossCheck : public testing::TestWithParam<SCombo>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = m_dir.filePath(QStringLiteral("sample.pst"));
        // An ASSERT failure inside SetUp stops the test before its body runs.
        ASSERT_TRUE(SampleStore().Write(m_store, GetParam().layout, GetParam().encoding));
    }

    QTemporaryDir m_dir;
    QString m_store;
};

TEST_P(StoreWriterCrossCheck, ReadpstSeesFoldersMessagesBodiesAndAttachments)
{
    // When the tool is missing, the test is skipped rather than failed.
    if (storewritertest::FindTool(QStringLiteral("readpst")).isEmpty())
        GTEST_SKIP() << "readpst is not installed";
    const SReaderOutput out = storewritertest::RunReadpst(m_store, m_dir.path());
    ASSERT_TRUE(out.ran) << out.log.toStdString();
    ASSERT_EQ(out.exitCode, 0) << out.log.toStdString();

    // FileContaining returns the relative path of the output file holding the text, or an empty
    // string if none does.
    const QString report = out.FileContaining("Subject: Quarterly report");
    ASSERT_FALSE(report.isEmpty());
    EXPECT_TRUE(report.startsWith(QStringLiteral("Personal Folders/Inbox/"))) << report.toStdString();
    const QByteArray text = out.files.value(report);
    EXPECT_TRUE(text.contains("From: \"Alice Example\" <alice@example.com>"));
    EXPECT_TRUE(text.contains("X-Check: kept"));
    EXPECT_TRUE(text.contains("Plain body of the report."));
    EXPECT_TRUE(text.contains("<p>Html body of the report</p>"));
    // readpst writes the embedded message inline in the outer message's file, so its subject and
    // body are searched there.
    EXPECT_TRUE(text.contains("Subject: Inner message"));
    EXPECT_TRUE(text.contains("Body of the inner message."));
    EXPECT_TRUE(text.contains("Cc: Carol Copy"));

    const QStringList pdf = out.Find(QStringLiteral("-report.pdf"));
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_EQ(out.files.value(pdf.front()), kPdf);
    // readpst writes each compressed RTF body decompressed.
    const QStringList rtf = out.Find(QStringLiteral("-rtf-body.rtf"));
    // Two files are expected, one for each message that carries kRtf.
    ASSERT_EQ(rtf.size(), 2);
    for (const QString& r : rtf)
        EXPECT_EQ(out.files.value(r), kRtf);

    const QString deep = out.FileContaining("Subject: Long one");
    EXPECT_TRUE(deep.startsWith(QStringLiteral("Personal Folders/Inbox/Projects/"))) << deep.toStdString();
    // Either form is accepted: the body with CRLF turned into LF, or the body as written.
    EXPECT_TRUE(out.files.value(deep).contains(kLongBody.toUtf8().replace("\r\n", "\n")) ||
                out.files.value(deep).contains(kLongBody.toUtf8()));
    // The single-word name Frank appears without quotes, unlike "Alice Example" above.
    EXPECT_TRUE(out.files.value(deep).contains("From: Frank <frank@example.com>"));
}

TEST_P(StoreWriterCrossCheck, PffexportSeesFoldersMessagesBodiesAndAttachments)
{
    if (storewritertest::FindTool(QStringLiteral("pffexport")).isEmpty())
        GTEST_SKIP() << "pffexport is not installed";
    const SReaderOutput out = storewritertest::RunPffexport(m_store, m_dir.path());
    ASSERT_TRUE(out.ran) << out.log.toStdString();
    ASSERT_EQ(out.exitCode, 0) << out.log.toStdString();

    // The search is limited to paths under the Inbox message folders. The pffexport headers file
    // separates field and value with four tabs.
    const QString headers = out.FileContaining("Subject:\t\t\t\tQuarterly report", QStringLiteral("Top of Personal Folders/Inbox/Message"));
    ASSERT_TRUE(headers.endsWith(QStringLiteral("/OutlookHeaders.txt"))) << headers.toStdString();
    // The trailing slash is kept. For example, "a/b/OutlookHeaders.txt" becomes "a/b/", so sibling
    // file names can be appended directly.
    const QString dir = headers.left(headers.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray outlook = out.files.value(headers);
    EXPECT_TRUE(outlook.contains("Alice Example"));
    EXPECT_TRUE(outlook.contains("alice@example.com"));
    EXPECT_EQ(out.files.value(dir + QStringLiteral("Message.txt")), "Plain body of the report.");
    EXPECT_EQ(out.files.value(dir + QStringLiteral("Message.html")), QByteArray("<html><body><p>Html body of the report</p></body></html>"));
    // Only a prefix match is required, which allows extra bytes after the RTF.
    EXPECT_TRUE(out.files.value(dir + QStringLiteral("Message.rtf")).startsWith(kRtf));
    EXPECT_TRUE(out.files.value(dir + QStringLiteral("InternetHeaders.txt")).contains("X-Check: kept"));
    const QByteArray recipients = out.files.value(dir + QStringLiteral("Recipients.txt"));
    EXPECT_TRUE(recipients.contains("bob@example.com"));
    EXPECT_TRUE(recipients.contains("carol@example.com"));
    EXPECT_EQ(out.files.value(dir + QStringLiteral("Attachments/1_report.pdf")), kPdf);

    // inner.bin is found anywhere first, and then its path is checked to lie under the outer
    // message's Attachments/ folder.
    const QStringList innerBin = out.Find(QStringLiteral("/1_inner.bin"));
    ASSERT_EQ(innerBin.size(), 1);
    EXPECT_TRUE(innerBin.front().startsWith(dir + QStringLiteral("Attachments/"))) << innerBin.front().toStdString();
    EXPECT_EQ(out.files.value(innerBin.front()), kInnerBin);
    EXPECT_FALSE(out.FileContaining("Body of the inner message.", dir + QStringLiteral("Attachments/")).isEmpty());

    const QString deep = out.FileContaining("Subject:\t\t\t\tLong one", QStringLiteral("Top of Personal Folders/Inbox/Projects/"));
    ASSERT_FALSE(deep.isEmpty());
    // Unlike the readpst check, this requires the exact UTF-8 body with CRLF kept.
    EXPECT_EQ(out.files.value(deep.left(deep.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("Message.txt")),
              kLongBody.toUtf8());
}

// Both tests run once per SCombo from AllCombos, and ComboName gives each instance its test name.
INSTANTIATE_TEST_SUITE_P(AllLayoutsAndEncodings, StoreWriterCrossCheck, testing::ValuesIn(AllCombos()), ComboName);

} // namespace

namespace {

// Wide strings survive as UTF-16 in the 64-bit layout, first letter included.
TEST(StoreWriterUnicode, NonLatinSubjectSenderAndBody)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The subject starts with U+0401, whose low byte is 0x01. The body adds CJK characters beyond
    // the Cyrillic ones.
    const QString subject = QStringLiteral("\u0401лка и ёж");
    const QString body = QStringLiteral("Тело письма: \u4E2D\u6587.");
    CStoreBuilder b;
    // The folder name is non-Latin too, and both readers' paths are checked against it.
    SMessage& m = b.Top().AddFolder(QStringLiteral("Входящие")).AddMessage();
    m.subject = subject;
    m.senderName = QStringLiteral("Зоя");
    m.senderEmail = QStringLiteral("zoya@example.com");
    m.body = body;
    const QString store = dir.filePath(QStringLiteral("wide.pst"));
    ASSERT_TRUE(b.Write(store, EStoreLayout::Unicode64, EStoreEncoding::Cyclic));

    // Each reader is checked only if it is installed. When neither is installed, a successful
    // Write is the whole test.
    if (!storewritertest::FindTool(QStringLiteral("pffexport")).isEmpty()) {
        const SReaderOutput out = storewritertest::RunPffexport(store, dir.path());
        ASSERT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();
        // pffexport drops a leading U+0401 (it takes the 0x01 low byte for a subject prefix marker), so the test
        // looks for the rest; readpst below shows the whole subject.
        const QString headers =
            out.FileContaining(subject.mid(1).toUtf8(), QStringLiteral("Top of Personal Folders/Входящие/"));
        ASSERT_FALSE(headers.isEmpty());
        EXPECT_TRUE(out.files.value(headers).contains("Зоя"));
        EXPECT_EQ(out.files.value(headers.left(headers.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("Message.txt")),
                  body.toUtf8());
    }
    if (!storewritertest::FindTool(QStringLiteral("readpst")).isEmpty()) {
        const SReaderOutput out = storewritertest::RunReadpst(store, dir.path());
        ASSERT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();
        const QString file = out.FileContaining(body.toUtf8());
        EXPECT_TRUE(file.startsWith(QStringLiteral("Personal Folders/Входящие/"))) << file.toStdString();
        // readpst encodes the subject as a UTF-8 base64 encoded-word. Matching the whole encoding
        // proves the first letter survived.
        EXPECT_TRUE(out.files.value(file).contains("Subject: =?utf-8?B?" + subject.toUtf8().toBase64() + "?="));
    }
}

} // namespace
