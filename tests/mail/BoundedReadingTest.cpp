// Readings whose work is bounded whatever the file holds: a scan cut at its limit of parts, and an
// address read from the header alone.
#include "mail/BoundedReading.h"
#include "platform/FileNames.h"
#include "support/HostileFolder.h"
#include "support/ScanComparison.h"

#include "MailTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(BoundedReading, AScanCutsAMessageOfVeryManyPartsOnlyWhenAsked)
{
    const QByteArray many = testsupport::hostile::ManyParts(5000);
    mime::MessageScan scan;
    EXPECT_FALSE(scan.Scan(many)) << "by default such a message is the full parser's";
    ASSERT_TRUE(scan.Scan(many, mime::PartLimit::Cut));
    EXPECT_TRUE(scan.PartsCut());
    const QStringList names = scan.ListedAttachmentNames();
    ASSERT_GT(names.size(), 1000);
    EXPECT_LT(names.size(), 4999);
    EXPECT_EQ(names.first(), QStringLiteral("part1.txt"));
    EXPECT_EQ(names.last(), QStringLiteral("part%1.txt").arg(names.size()));
    EXPECT_EQ(scan.BodyText(false), QStringLiteral("The first part is the body."));
    EXPECT_EQ(scan.Subject(), QStringLiteral("Very many parts"));

    // A message within the limit reads the same either way, and is not marked as cut.
    for (const char* file : {"mixed.eml", "related.eml", "alternative.eml", "truncated.eml"}) {
        const QByteArray bytes = FileBytes(MailData(file));
        mime::MessageScan whole;
        mime::MessageScan cut;
        ASSERT_EQ(whole.Scan(bytes), cut.Scan(bytes, mime::PartLimit::Cut)) << file;
        if (!whole)
            continue;
        EXPECT_FALSE(cut.PartsCut()) << file;
        const auto differences =
            testsupport::Differences(testsupport::ScannedReading(whole), testsupport::ScannedReading(cut));
        EXPECT_TRUE(differences.empty()) << file << ": " << differences.front();
    }
}

TEST(BoundedReading, WithinItsLimitsABoundedReadingIsTheFullOne)
{
    QStringList files;
    for (QDirIterator it(testsupport::SourceDir() + QStringLiteral("/tests/mail/data"), QDir::Files); it.hasNext();)
        files << it.next();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files) {
        EmlSummary s;
        ReadEmlSummary(path, s);
        // Within both limits a bounded reading is the full one.
        const BoundedMessage bounded(path);
        EmlSummary b;
        bounded.ReadHeaderFields(b);
        EXPECT_FALSE(bounded.Cut()) << path.toStdString();
        EXPECT_EQ(b.Subject, s.Subject) << path.toStdString();
        EXPECT_EQ(b.Date, s.Date) << path.toStdString();
        QStringList names;
        GetAttachmentNames(path, names);
        EXPECT_EQ(bounded.AttachmentNames(), names) << path.toStdString();
        EXPECT_EQ(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_TO), s.To) << path.toStdString();
        EXPECT_EQ(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_FROM), s.From) << path.toStdString();
        EXPECT_EQ(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_CC), s.CC) << path.toStdString();
    }
}

TEST(BoundedReading, HeaderReadingStopsAtTheHeaderAndOpensRealNames)
{
    testsupport::ByteNamedTempDir dir;
    ASSERT_TRUE(dir.isValid());
    // Larger than any message read whole, sparse so that it costs no disk, and named in bytes that are no UTF-8.
    const QByteArray name = QFile::encodeName(dir.path()) + "/huge-\xe9.eml";
    ASSERT_TRUE(testsupport::hostile::WriteLarge(name, qint64(600) * 1024 * 1024));
    const QString path = DecodeFileName(name);
    const QByteArray header = ReadHeaderBlockOf(path);
    EXPECT_TRUE(header.endsWith("\r\n\r\n"));
    EXPECT_LT(header.size(), 1024);
    EXPECT_EQ(ReadHeaderAddressText(path, GMIME_ADDRESS_TYPE_TO), QStringLiteral("Reader <reader@example.com>"));
    // Read from its start: the header and the first attachment's name, and it says it was cut.
    const BoundedMessage start(path);
    ASSERT_TRUE(start.IsRead());
    EXPECT_TRUE(start.Cut());
    EmlSummary s;
    start.ReadHeaderFields(s);
    EXPECT_EQ(s.Subject, QStringLiteral("A large message"));
    EXPECT_EQ(start.AttachmentNames(), QStringList{QStringLiteral("large.bin")});

    // A pipe is not waited on; a missing file reads as nothing.
    const QByteArray fifo = QFile::encodeName(dir.path()) + "/pipe.eml";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_TRUE(ReadHeaderAddressText(DecodeFileName(fifo), GMIME_ADDRESS_TYPE_TO).isEmpty());
    EXPECT_TRUE(ReadHeaderAddressText(dir.path() + QStringLiteral("/missing.eml"), GMIME_ADDRESS_TYPE_TO).isEmpty());
}
