/*
 * Runs ShowSelectedMessage against the real CPreviewFiles on fixture messages, with a target that
 * only keeps the last value each setter received. The first test makes three selections that share
 * one `last` string, then checks that only the copy of the third is left in the copy folder, with
 * a braced name, the same bytes as its source and mode 0600. The second test checks that a missing
 * file and a file of zero bytes still navigate, with To and the attachment list left empty.
 */
#include "frame/PreviewCopy.h"
#include "frame/PreviewSelection.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Each setter overwrites its field, so after several selections the fields show only the latest
// one.
struct Shown : IPreviewTarget
{
    QString date, to, navigated;
    QStringList attachments;
    void SetDate(const QString& t) override { date = t; }
    void SetTo(const QString& t) override { to = t; }
    void SetAttachments(const QStringList& n) override { attachments = n; }
    void NavigateTo(const QString& p) override { navigated = p; }
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

TEST(PreviewSelectionFixtures, ThreeSelectionsLeaveOnePrivateCopyOfTheLast)
{
    REQUIRE_SHARED_FIXTURES();
    const QString eml = testsupport::FixturesDir() + QStringLiteral("/eml/");
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    CPreviewFiles files(temp.path() + '/');
    Shown shown;
    // Carries the previous copy's path from one call to the next; each selection then takes its
    // own copy's name.
    QString last;

    ShowSelectedMessage(eml + "attachment_emails/attachment_pdf.eml", QStringLiteral("d1"), last, files, shown);
    EXPECT_EQ(shown.to, QStringLiteral("xxxx@xxxx.com, xxxx@xxxx.com"));
    EXPECT_EQ(shown.attachments, QStringList { QStringLiteral("broken.pdf") });
    EXPECT_EQ(shown.date, QStringLiteral("d1"));

    ShowSelectedMessage(eml + "plain_emails/raw_email.eml", QStringLiteral("d2"), last, files, shown);
    const QString third = eml + "plain_emails/basic_email.eml";
    ShowSelectedMessage(third, QStringLiteral("d3"), last, files, shown);
    // The second selection is not checked on its own: its fields are overwritten by the third.
    EXPECT_TRUE(shown.to.contains(QStringLiteral("raasdnil@gmail.com"))) << shown.to.toStdString();
    // The third message has no attachments, so the list left by the first selection is replaced
    // rather than kept.
    EXPECT_TRUE(shown.attachments.isEmpty());
    EXPECT_EQ(shown.navigated, third);

    const QDir folder(QFileInfo(last).absolutePath());
    EXPECT_EQ(folder.absolutePath() + '/', PreviewCopyFolder(temp.path()));
    const QStringList copies = folder.entryList(QDir::Files);
    // Exactly one file means the copies of the first two selections were removed.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(folder.filePath(copies[0]), last);
    static const QRegularExpression guidName(QStringLiteral(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.mht$"));
    EXPECT_TRUE(guidName.match(copies[0]).hasMatch()) << copies[0].toStdString();
    EXPECT_EQ(Bytes(last), Bytes(third));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(last).constData(), &st), 0);
    // Masking with 0777 drops the file-type bits, so 0600 means read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PreviewSelectionFixtures, UnreadableAndMissingFilesShowEmptyFields)
{
    REQUIRE_SHARED_FIXTURES();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    CPreviewFiles files(temp.path() + '/');
    Shown shown;
    QString last;
    const QString missing = temp.filePath(QStringLiteral("Gone.EML"));
    // An empty date and a path that does not exist: the road still navigates, and it is the
    // readers that give nothing.
    ShowSelectedMessage(missing, QString(), last, files, shown);
    EXPECT_TRUE(shown.to.isEmpty());
    EXPECT_TRUE(shown.attachments.isEmpty());
    EXPECT_EQ(shown.navigated, missing);
    const QString binary = temp.filePath(QStringLiteral("binary.eml"));
    QFile f(binary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 zero bytes contain no header, so To stays empty while the browser is still sent to the
    // file.
    f.write(QByteArray(4096, '\0'));
    f.close();
    ShowSelectedMessage(binary, QString(), last, files, shown);
    EXPECT_TRUE(shown.to.isEmpty());
    EXPECT_EQ(shown.navigated, binary);
}
