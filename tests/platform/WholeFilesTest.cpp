// Files written and read whole: a write that cannot be finished leaves nothing cut short and says
// why in the system's words, and a reading that cannot reach the file's size gives nothing.
#include "platform/WholeFiles.h"

#include "support/ScopedFileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

} // namespace

TEST(WholeFiles, AWriteThatCannotBeFinishedLeavesNothingCutShortAndSaysWhy)
{
    QTemporaryDir dir;
    const QByteArray before("what the file held before");
    const struct {
        const char* name;
        CFileWriter::Mode mode;
        bool existing;
        QByteArray left; // under the name afterwards
    } cases[] = {
        {"a new file", CFileWriter::Mode::New, false, "missing"},
        {"a file replaced", CFileWriter::Mode::Replace, true, "missing"},
        {"a file appended to", CFileWriter::Mode::Append, true, before},
        {"a file written over", CFileWriter::Mode::Overwrite, true, "missing"},
    };
    const QByteArray bytes(64 * 1024, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.existing) {
            ASSERT_TRUE(WriteWholeFile(path, before));
        }
        QString failure;
        {
            // Past 16 KB nothing more is written: the write stops short, as on a full disk.
            testsupport::ScopedFileSizeLimit limit(16 * 1024);
            ASSERT_TRUE(limit.IsSet());
            CFileWriter file;
            ASSERT_TRUE(file.Open(path, c.mode));
            EXPECT_FALSE(file.Write(bytes));
            EXPECT_FALSE(file.Close());
            failure = file.Failure();
        }
        EXPECT_EQ(failure, QStringLiteral("writing %1 failed: File too large").arg(path));
        EXPECT_EQ(FileBytes(path), c.left);
    }

    // A new file takes exactly the permissions asked for; a name already taken is refused as it is.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QString failure;
    ASSERT_TRUE(WriteWholeFile(fresh, "abc", &failure, CFileWriter::Mode::New, 0640));
    EXPECT_EQ(QFileInfo(fresh).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    EXPECT_FALSE(WriteWholeFile(fresh, "other", &failure, CFileWriter::Mode::New));
    EXPECT_EQ(failure, QStringLiteral("writing %1 failed: File exists").arg(fresh));
    EXPECT_EQ(FileBytes(fresh), QByteArray("abc"));
    EXPECT_EQ(ReadWholeFile(fresh), QByteArray("abc"));

    // A file written over holds the new bytes alone, shorter or longer than what it held.
    for (const QByteArray& bytes : {QByteArray("ab"), QByteArray("longer than before")}) {
        ASSERT_TRUE(WriteWholeFile(fresh, bytes, &failure, CFileWriter::Mode::Overwrite));
        EXPECT_EQ(FileBytes(fresh), bytes);
    }
}

TEST(WholeFiles, AReadingThatCannotReachTheFilesSizeGivesNothing)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString failure;
    EXPECT_FALSE(ReadWholeFile(fifo, &failure)) << "never waits for a writer";
    EXPECT_EQ(failure, QStringLiteral("reading %1 failed: Invalid argument").arg(fifo));
    EXPECT_FALSE(ReadWholeFile(dir.filePath(QStringLiteral("missing")), &failure));
    EXPECT_TRUE(failure.endsWith(QLatin1String("No such file or directory")));
    // A file larger than the reader takes is refused before anything is read.
    const QString large = dir.filePath(QStringLiteral("large"));
    ASSERT_TRUE(WriteWholeFile(large, QByteArray(100, 'x')));
    EXPECT_EQ(ReadWholeFile(large, &failure, 100), QByteArray(100, 'x'));
    EXPECT_FALSE(ReadWholeFile(large, &failure, 99));
    EXPECT_EQ(failure, QStringLiteral("reading %1 failed: File too large").arg(large));

    // A kernel file says it is larger than what it holds: read, it ends short of its size.
    const QString kernelFile = QStringLiteral("/sys/devices/system/cpu/online");
    if (!QFileInfo(kernelFile).isFile() || QFileInfo(kernelFile).size() <= FileBytes(kernelFile).size())
        GTEST_SKIP() << "no file here reads shorter than its size";
    EXPECT_FALSE(ReadWholeFile(kernelFile, &failure));
    EXPECT_EQ(failure, QStringLiteral("reading %1 failed: the file ended before all its bytes were read").arg(kernelFile));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    CFileWriter out;
    ASSERT_TRUE(out.Open(copy, CFileWriter::Mode::New));
    EXPECT_FALSE(out.CopyFrom(kernelFile));
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(out.Failure(), failure);
    EXPECT_FALSE(QFileInfo::exists(copy));
}
