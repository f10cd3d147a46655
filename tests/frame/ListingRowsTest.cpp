// Rows made from message files: fields, attachment mark, files that cannot be read, no date.
#include "frame/MessageRowReader.h"
#include "mail/MessageReading.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Joins a path under the eml folder of the shared fixtures.
QString Fixture(const char* relative)
{
    return testsupport::FixturesDir() + QStringLiteral("/eml/") + QLatin1String(relative);
}
}

TEST(ListingRows, FieldsAndAttachmentMarkFromFixtures)
{
    REQUIRE_SHARED_FIXTURES();
    // The row's from, subject and to cells are compared with the message's header text exactly as
    // written.
    const MessageRowFields plain = ReadMessageRowFields(Fixture("plain_emails/basic_email.eml"));
    EXPECT_EQ(plain.from, QStringLiteral("Mikel Lindsaar <test@lindsaar.net>"));
    EXPECT_EQ(plain.subject, QStringLiteral("Testing 123"));
    EXPECT_EQ(plain.to, QStringLiteral("Mikel Lindsaar <raasdnil@gmail.com>"));
    EXPECT_FALSE(plain.dateText.isEmpty());
    EXPECT_FALSE(plain.hasAttachment);
    EXPECT_TRUE(ReadMessageRowFields(Fixture("attachment_emails/attachment_pdf.eml")).hasAttachment);
}

TEST(ListingRows, EveryListedAttachmentMarksTheRow)
{
    // A multipart/mixed message with boundary "m" and a text part first. Each case appends one
    // more part followed by the closing "--m--" line.
    const QByteArray head = "From: a@example.org\nSubject: Mark\nMIME-Version: 1.0\n"
                            "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nThe body\n--m\n";
    // what names the case in a failure message, part is the extra MIME part, and marked is whether
    // the row must carry the attachment mark.
    const struct {
        const char* what;
        QByteArray part;
        bool marked;
    } cases[] = {
        {"an attachment without a name", "Content-Type: application/pdf\nContent-Disposition: attachment\n\n%PDF", true},
        {"a part without name or disposition that is no text or picture", "Content-Type: audio/mpeg\n\nID3", true},
        {"a file inside a forwarded message without a name",
         "Content-Type: message/rfc822\n\nSubject: Inner\nContent-Type: multipart/mixed; boundary=i\n\n"
         "--i\nContent-Type: text/plain\n\nInner body\n--i\nContent-Type: application/pdf; name=report.pdf\n\n%PDF\n--i--",
         true},
        {"a picture drawn where it stands", "Content-Type: image/png\n\npng", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    // One file is rewritten for every case. Truncate keeps bytes from a longer earlier case from
    // lingering at its end.
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head + c.part + "\n--m--\n");
        f.close();
        EXPECT_EQ(ReadMessageRowFields(path).hasAttachment, c.marked) << c.what;
    }
}

TEST(ListingRows, NoDateGivesAnEmptyDateCell)
{
    REQUIRE_SHARED_FIXTURES();
    const MessageRowFields f = ReadMessageRowFields(Fixture("error_emails/multiple_content_types.eml"));
    EXPECT_TRUE(f.dateText.isEmpty());
}

TEST(ListingRows, FilesThatCannotBeReadGiveEmptyFields)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString binary = dir.path() + QStringLiteral("/binary.eml");
    QFile f(binary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of a fixed, repeatable byte pattern, with no header lines for the reader to find.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xFF);
    f.write(noise);
    f.close();
    // A file with unreadable content and a file that does not exist must both give empty text
    // cells and no attachment mark.
    for (const QString& path : {binary, dir.path() + QStringLiteral("/missing.eml")}) {
        const MessageRowFields r = ReadMessageRowFields(path);
        EXPECT_TRUE(r.from.isEmpty() && r.subject.isEmpty() && r.to.isEmpty()) << path.toStdString();
        EXPECT_FALSE(r.hasAttachment);
    }
    // The date cell is checked only for the missing file.
    EXPECT_TRUE(ReadMessageRowFields(dir.path() + QStringLiteral("/missing.eml")).dateText.isEmpty());
}

TEST(ListingRows, OneParseAgreesWithTheTwoReadingsOnEveryFixture)
{
    REQUIRE_SHARED_FIXTURES();
    // Counts the fixtures compared. The check at the end keeps an empty or misplaced fixture
    // folder from passing without any comparison.
    int files = 0;
    for (QDirIterator it(testsupport::FixturesDir() + QStringLiteral("/eml"), {QStringLiteral("*.eml")},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        EmlSummary summary;
        summary.Date = -1e9; // out of range: formats as nothing
        ReadEmlSummary(path, summary);
        QStringList names;
        GetAttachmentNames(path, names);
        const MessageRowFields row = ReadMessageRowFields(path);
        EXPECT_EQ(row.from, summary.From) << path.toStdString();
        EXPECT_EQ(row.subject, summary.Subject) << path.toStdString();
        EXPECT_EQ(row.to, summary.To) << path.toStdString();
        // The attachment mark must agree with whether GetAttachmentNames found any name at all.
        EXPECT_EQ(row.hasAttachment, !names.isEmpty()) << path.toStdString();
        // Dates are compared only when ReadEmlSummary left a date other than kNoOleDate.
        if (summary.Date != kNoOleDate) {
            EXPECT_EQ(row.dateText, FormatListDate(summary.Date)) << path.toStdString();
        }
        ++files;
    }
    EXPECT_GT(files, 50);
}
