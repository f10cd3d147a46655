// Files written and read whole: a write that cannot be finished leaves nothing cut short and says
// why in the system's words, and a reading that cannot reach the file's size gives nothing.
#include "platform/WholeFiles.h"

#include "support/ScopedFileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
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
        std::optional<QByteArray> existing; // what stood under the name before
        QByteArray left;                    // under the name afterwards
    } cases[] = {
        {"a new file", CFileWriter::Mode::New, std::nullopt, "missing"},
        {"a file replaced", CFileWriter::Mode::Replace, before, "missing"},
        {"a file appended to", CFileWriter::Mode::Append, before, before},
        {"an empty file appended to", CFileWriter::Mode::Append, QByteArray(""), ""},
        {"a new file appended to", CFileWriter::Mode::Append, std::nullopt, "missing"},
        {"a file written over", CFileWriter::Mode::Overwrite, before, "missing"},
    };
    const QByteArray bytes(64 * 1024, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.existing) {
            ASSERT_TRUE(WriteWholeFile(path, *c.existing));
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

// Only a file the writer makes takes the permissions it is given, exactly, whatever the process's
// mask; a file that stood under the name, empty or not, keeps its own in every mode.
TEST(WholeFiles, OnlyAFileTheWriterMakesTakesItsPermissions)
{
    QTemporaryDir dir;
    const mode_t mask = ::umask(077);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const struct {
        const char* name;
        CFileWriter::Mode mode;
    } modes[] = {{"new", CFileWriter::Mode::New},
                 {"replace", CFileWriter::Mode::Replace},
                 {"append", CFileWriter::Mode::Append},
                 {"overwrite", CFileWriter::Mode::Overwrite}};
    const std::optional<QByteArray> befores[] = {std::nullopt, QByteArray(), QByteArray("held before")};
    int n = 0;
    for (const auto& m : modes) {
        for (const std::optional<QByteArray>& before : befores) {
            for (const int asked : {0604, CFileWriter::kDocumentPermissions}) {
                const QString path = dir.filePath(QString::number(++n));
                SCOPED_TRACE(QStringLiteral("%1, %2 bytes before, asked %3")
                                 .arg(QLatin1String(m.name))
                                 .arg(before ? before->size() : -1)
                                 .arg(asked, 0, 8)
                                 .toStdString());
                if (before) {
                    ASSERT_TRUE(WriteWholeFile(path, *before));
                    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
                }
                CFileWriter file;
                const bool opened = file.Open(path, m.mode, asked) && file.Write("new") && file.Close();
                if (!before)
                    EXPECT_EQ(modeOf(path), asked < 0 ? 0600 : asked);
                else
                    EXPECT_EQ(modeOf(path), 0640);
                if (before && m.mode == CFileWriter::Mode::New) {
                    EXPECT_FALSE(opened);
                    EXPECT_EQ(FileBytes(path), *before);
                } else {
                    EXPECT_TRUE(opened) << file.Failure().toStdString();
                    EXPECT_EQ(FileBytes(path), (m.mode == CFileWriter::Mode::Append ? before.value_or("") : QByteArray()) + "new");
                }
            }
        }
    }
    ::umask(mask);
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
