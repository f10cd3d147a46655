// A store large enough for multi-level B-trees, data trees, multi-block heaps, SIBLOCKs and an XXBLOCK.

#include "support/StoreWriterLayoutCheck.h"
#include "support/StoreWriterTools.h"

#include "store/writer/StoreBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storewriter;
using namespace storewritertest;

namespace {

// Builds one large store per layout and encoding pair and checks it in three ways: its structure
// with CheckLayout, and its content through readpst and through pffexport. BigStore fills one
// folder with many small messages and another with a many-property message, a large one and one
// with many attachments, so that each B-tree, data tree and heap structure needs more than one
// block or level. SetUp builds the bytes once per test, keeps them for CheckLayout and writes them
// to a temporary file for the external tools. The tool tests skip when the tool is missing.
constexpr int kBulkMessages = 600;
constexpr int kManyAttachments = 700; // more subnodes than one SLBLOCK holds in either layout
const QString kHeapBody = QStringLiteral("Body that sits in a late heap block.");
const QByteArray kLargeAttachment = Pattern(400 * 1024, 7);
const QByteArray kInnerAttachment = Pattern(100 * 1024, 8);

// Bigger than one XBLOCK can address, so it needs an XXBLOCK.
QByteArray HugeAttachment(EStoreLayout layout)
{
    // The XBLOCK limit differs by layout, so each layout gets its own size. The test calls this
    // again to get the expected bytes, so it relies on Pattern giving the same bytes for the same
    // arguments.
    return Pattern(layout == EStoreLayout::Unicode64 ? 8700000 : 16800000, 9);
}

QByteArray SmallAttachment(int i) { return QByteArray("small attachment #") + QByteArray::number(i); }

CStoreBuilder BigStore(EStoreLayout layout)
{
    CStoreBuilder b;
    SFolder& bulk = b.Top().AddFolder(QStringLiteral("Bulk"));
    for (int i = 0; i < kBulkMessages; ++i) {
        SMessage& m = bulk.AddMessage();
        m.subject = QStringLiteral("Bulk message %1").arg(i);
        // Senders repeat every seven messages, so names and addresses recur across the bulk
        // folder.
        m.senderName = QStringLiteral("Sender %1").arg(i % 7);
        m.senderEmail = QStringLiteral("sender%1@example.com").arg(i % 7);
        m.body = QStringLiteral("Body of bulk message %1.").arg(i);
    }

    SFolder& big = b.Top().AddFolder(QStringLiteral("Big"));
    SMessage& heap = big.AddMessage();
    heap.subject = QStringLiteral("Many properties");
    heap.senderName = QStringLiteral("Heap Sender");
    heap.senderEmail = QStringLiteral("heap@example.com");
    heap.body = kHeapBody;
    // Forty values that fit the heap one by one but need many heap blocks together; their ids sort before the body.
    for (int i = 0; i < 40; ++i)
        heap.props.append({uint16_t(0x0E80 + i), SValue::String(QString(1700, QChar(u'a' + i % 26)))});
    for (int i = 0; i < 150; ++i)
        heap.recipients.append({QStringLiteral("Recipient %1").arg(i), QStringLiteral("r%1@example.com").arg(i), 1 + i % 2});

    SMessage& large = big.AddMessage();
    large.subject = QStringLiteral("Large content");
    large.senderName = QStringLiteral("Large Sender");
    large.senderEmail = QStringLiteral("large@example.com");
    // The body uses CRLF line ends. readpst output is expected with "\n" and pffexport's
    // Message.txt with "\r\n".
    large.body = QStringLiteral("Line of a long body.\r\n").repeated(1500);
    large.html = QStringLiteral("<html><body>") + QStringLiteral("<p>Paragraph of a long page.</p>").repeated(1200)
        + QStringLiteral("</body></html>");
    SAttachment blob;
    blob.filename = QStringLiteral("large.bin");
    blob.data = kLargeAttachment;
    large.attachments.append(blob);
    SAttachment huge;
    huge.filename = QStringLiteral("huge.bin");
    huge.data = HugeAttachment(layout);
    large.attachments.append(huge);
    // The embedded message carries its own 100 KiB attachment, so an attachment inside an
    // attachment is checked as well.
    auto inner = std::make_shared<SMessage>();
    inner->subject = QStringLiteral("Forwarded inner");
    inner->senderName = QStringLiteral("Inner Sender");
    inner->senderEmail = QStringLiteral("inner@example.com");
    inner->body = QStringLiteral("Inner body.");
    SAttachment innerBlob;
    innerBlob.filename = QStringLiteral("inner-large.bin");
    innerBlob.data = kInnerAttachment;
    inner->attachments.append(innerBlob);
    SAttachment embedded;
    embedded.embedded = inner;
    large.attachments.append(embedded);

    SMessage& many = big.AddMessage();
    many.subject = QStringLiteral("Many attachments");
    many.senderName = QStringLiteral("Many Sender");
    many.senderEmail = QStringLiteral("many@example.com");
    many.body = QStringLiteral("See attached.");
    for (int i = 0; i < kManyAttachments; ++i) {
        SAttachment a;
        a.filename = QStringLiteral("part%1.txt").arg(i);
        a.data = SmallAttachment(i);
        many.attachments.append(a);
    }
    return b;
}

class StoreWriterBig : public testing::TestWithParam<SCombo>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Setting STOREWRITER_KEEP to any non-empty value keeps the temporary directory and
        // big.pst after the test.
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("STOREWRITER_KEEP")); // keep the files for a look
        m_store = m_dir.filePath(QStringLiteral("big.pst"));
        // m_bytes is kept because CheckLayout reads the built bytes directly, not the file.
        m_bytes = BigStore(GetParam().layout).Build(GetParam().layout, GetParam().encoding);
        QFile f(m_store);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A short write fails setup, so no test runs against a truncated file.
        ASSERT_EQ(f.write(m_bytes), m_bytes.size());
    }

    QTemporaryDir m_dir;
    QString m_store;
    QByteArray m_bytes;
};

TEST_P(StoreWriterBig, HasTheStructuresItClaims)
{
    const SLayoutReport report = CheckLayout(m_bytes);
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(report.nbtLevels, 2);
    EXPECT_GE(report.bbtLevels, 2);
    EXPECT_GT(report.xblocks, 0);
    EXPECT_GT(report.xxblocks, 0);
    EXPECT_GT(report.siblocks, 0);
    // More than eight heap blocks means the heap has passed the first bitmap header.
    EXPECT_GT(report.maxHeapBlocks, 8); // past the first bitmap header
    EXPECT_GT(report.multiLevelBths, 0);
    EXPECT_GT(report.allocationMaps, 1);
}

TEST_P(StoreWriterBig, ReadpstReadsEverything)
{
    if (FindTool(QStringLiteral("readpst")).isEmpty())
        GTEST_SKIP() << "readpst is not installed";
    const SReaderOutput out = RunReadpst(m_store, m_dir.path());
    ASSERT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();

    int bulk = 0;
    // Each output file under the Bulk folder counts once, so exactly 600 requires one file per
    // bulk message.
    for (auto it = out.files.constBegin(); it != out.files.constEnd(); ++it)
        if (it.key().startsWith(QStringLiteral("Personal Folders/Bulk/")))
            ++bulk;
    EXPECT_EQ(bulk, kBulkMessages);
    for (int i : {0, 299, kBulkMessages - 1}) {
        // The trailing "\n" keeps "Bulk message 29" from matching inside "Bulk message 299".
        const QString file = out.FileContaining("Subject: Bulk message " + QByteArray::number(i) + "\n");
        ASSERT_FALSE(file.isEmpty()) << i;
        EXPECT_TRUE(out.files.value(file).contains("Body of bulk message " + QByteArray::number(i) + "."));
    }

    const QByteArray heap = out.files.value(out.FileContaining("Subject: Many properties"));
    EXPECT_TRUE(heap.contains(kHeapBody.toUtf8()));
    EXPECT_TRUE(heap.contains("Recipient 148"));

    const QString largeFile = out.FileContaining("Subject: Large content");
    ASSERT_FALSE(largeFile.isEmpty());
    const QByteArray large = out.files.value(largeFile);
    EXPECT_TRUE(large.contains(QByteArray("Line of a long body.\n").repeated(1500)));
    EXPECT_TRUE(large.contains("Subject: Forwarded inner"));
    // readpst names attachment files as the message file, then '-', then the attachment's
    // filename.
    const QString prefix = largeFile + QLatin1Char('-');
    EXPECT_EQ(out.files.value(prefix + QStringLiteral("large.bin")), kLargeAttachment);
    EXPECT_EQ(out.files.value(prefix + QStringLiteral("huge.bin")), HugeAttachment(GetParam().layout));

    // readpst takes only SLBLOCKs (it rejects an SIBLOCK's level byte), so the message with 700 attachments is
    // read without them; pffexport checks those.
    EXPECT_TRUE(out.files.value(out.FileContaining("Subject: Many attachments")).contains("See attached."));
}

TEST_P(StoreWriterBig, PffexportReadsEverything)
{
    if (FindTool(QStringLiteral("pffexport")).isEmpty())
        GTEST_SKIP() << "pffexport is not installed";
    const SReaderOutput out = RunPffexport(m_store, m_dir.path());
    ASSERT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();

    // Counts Message.txt files under the Bulk folder; there must be one per bulk message.
    EXPECT_EQ(out.Find(QStringLiteral("/Message.txt")).filter(QStringLiteral("Top of Personal Folders/Bulk/")).size(),
              kBulkMessages);
    const QString heapHeaders = out.FileContaining("Many properties", QStringLiteral("Top of Personal Folders/Big/"));
    ASSERT_FALSE(heapHeaders.isEmpty());
    // Keeps the path up to and including the last '/', which is the item directory holding the
    // headers file.
    const QString heapDir = heapHeaders.left(heapHeaders.lastIndexOf(QLatin1Char('/')) + 1);
    EXPECT_EQ(out.files.value(heapDir + QStringLiteral("Message.txt")), kHeapBody.toUtf8());
    EXPECT_TRUE(out.files.value(heapDir + QStringLiteral("Recipients.txt")).contains("r149@example.com"));

    const QStringList large = out.Find(QStringLiteral("_large.bin"));
    ASSERT_EQ(large.size(), 1);
    EXPECT_EQ(out.files.value(large.front()), kLargeAttachment);
    const QStringList huge = out.Find(QStringLiteral("_huge.bin"));
    ASSERT_EQ(huge.size(), 1);
    EXPECT_EQ(out.files.value(huge.front()), HugeAttachment(GetParam().layout));
    const QStringList inner = out.Find(QStringLiteral("_inner-large.bin"));
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(out.files.value(inner.front()), kInnerAttachment);
    // Cuts the attachment path back to the message directory, the part before "/Attachments/".
    const QString largeDir = large.front().left(large.front().indexOf(QStringLiteral("/Attachments/")) + 1);
    EXPECT_EQ(out.files.value(largeDir + QStringLiteral("Message.txt")),
              QByteArray("Line of a long body.\r\n").repeated(1500));
    EXPECT_TRUE(out.files.value(largeDir + QStringLiteral("Message.html")).endsWith("</body></html>"));

    int parts = 0;
    for (int i = 0; i < kManyAttachments; ++i) {
        const QStringList found = out.Find(QStringLiteral("_part%1.txt").arg(i));
        // A part counts only when exactly one file matches its name and its bytes equal
        // SmallAttachment(i).
        parts += found.size() == 1 && out.files.value(found.front()) == SmallAttachment(i) ? 1 : 0;
    }
    EXPECT_EQ(parts, kManyAttachments);
}

// Two combos per layout; each test runs once for every combo, and ComboName gives the instance
// names.
INSTANTIATE_TEST_SUITE_P(LayoutsAndEncodings, StoreWriterBig,
                         testing::Values(SCombo {EStoreLayout::Ansi32, EStoreEncoding::Permutative},
                                         SCombo {EStoreLayout::Ansi32, EStoreEncoding::Cyclic},
                                         SCombo {EStoreLayout::Unicode64, EStoreEncoding::None},
                                         SCombo {EStoreLayout::Unicode64, EStoreEncoding::Cyclic}),
                         ComboName);

} // namespace
