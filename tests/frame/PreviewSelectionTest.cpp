/*
 * Tests the selection road, the reading of attachment names and the private copy helpers. A
 * recorder that is both the target and the file service logs every call in one list, so the test
 * shows the order of steps: the old copy is removed, the file is copied, To is read from the copy,
 * the names come from the original, and the browser is sent to the original. The names test writes
 * large sparse messages and messages with many parts, to show when the note that more attachments
 * exist is added. The copy tests check the folder and file modes, refusal of links and FIFOs, kept
 * holes and a copy that stops on request.
 */
#include "frame/PreviewCopy.h"
#include "frame/PreviewSelection.h"
#include "mail/BoundedReading.h"
#include "support/HostileFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testing::ElementsAre;

namespace {
// Records the calls of the road in one list, in order.
struct Recorder : IPreviewTarget, IPreviewFiles
{
    // File-service and target calls go into the same list, so how the two interleave can be
    // checked.
    QStringList calls;
    // Counts the names handed out, so successive copies get distinct paths: /tmp/copy1.mht, then
    // /tmp/copy2.mht.
    int names = 0;
    // When false, CopyFile reports failure; the second selection uses this.
    bool copyWorks = true;
    void SetDate(const QString& t) override { calls << "SetDate " + t; }
    void SetTo(const QString& t) override { calls << "SetTo " + t; }
    void SetAttachments(const QStringList& n) override { calls << "SetAttachments " + n.join(','); }
    void NavigateTo(const QString& p) override { calls << "NavigateTo " + p; }
    void RemoveFile(const QString& p) override { calls << "Remove " + p; }
    // The counter is raised before it is used, so the first name has 1 in it.
    QString NewCopyName() override { return QStringLiteral("/tmp/copy%1.mht").arg(++names); }
    bool CopyFile(const QString& f, const QString& t) override
    {
        calls << "Copy " + f + " " + t;
        return copyWorks;
    }
    QString ReadTo(const QString& p) override
    {
        calls << "ReadTo " + p;
        // The same address is returned for any path, so the test depends only on which path is
        // read and when.
        return QStringLiteral("bob@example.org");
    }
    QStringList ReadAttachmentNames(const QString& p) override
    {
        calls << "Names " + p;
        return { QStringLiteral("a.pdf"), QStringLiteral("b.doc") };
    }
};
}

TEST(PreviewSelection, OneCopyPerSelectionReadFromTheCopyAndShownFromTheFile)
{
    Recorder r;
    QString last;
    // The same object is passed as both the file service and the target.
    ShowSelectedMessage(QStringLiteral("/Mail/A.eml"), QStringLiteral("Mon"), last, r, r);
    // There is no Remove at first, because `last` starts empty. To is read from the copy, while
    // the names are read from the original file; both are set only after both reads are done.
    EXPECT_THAT(r.calls, ElementsAre("SetDate Mon", "Copy /Mail/A.eml /tmp/copy1.mht", "ReadTo /tmp/copy1.mht",
                                     "Names /Mail/A.eml", "SetTo bob@example.org", "SetAttachments a.pdf,b.doc",
                                     "NavigateTo /Mail/A.eml"));
    // `last` now names the copy, so the next selection removes it first.
    EXPECT_EQ(last, QStringLiteral("/tmp/copy1.mht"));

    r.calls.clear();
    r.copyWorks = false;
    // An empty date still reaches SetDate, which is why the expected entry ends with a space.
    ShowSelectedMessage(QStringLiteral("/Mail/b.eml"), QString(), last, r, r);
    // The previous copy goes first; a failed copy leaves To empty but the message is still shown.
    EXPECT_THAT(r.calls, ElementsAre("SetDate ", "Remove /tmp/copy1.mht", "Copy /Mail/b.eml /tmp/copy2.mht",
                                     "Names /Mail/b.eml", "SetTo ", "SetAttachments a.pdf,b.doc",
                                     "NavigateTo /Mail/b.eml"));
    // `last` takes the new name even though that copy failed.
    EXPECT_EQ(last, QStringLiteral("/tmp/copy2.mht"));
}

namespace {
QByteArray AttachmentHead(const QByteArray& boundary, const QByteArray& name)
{
    // A base64 attachment header that gives the name both as Content-Type name and as filename. It
    // ends with the blank line, so the part's body is whatever comes next, which in the sparse
    // files is a hole.
    return "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name
        + "\"\r\nContent-Disposition: attachment; filename=\"" + name
        + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
}

/// `count` parts after the body, the first `named` of them named attachments, the rest unnamed text.
QByteArray PartsMessage(int count, int named)
{
    // For example PartsMessage(3000, 500) gives an unnamed body part, then parts named n1.txt to
    // n500.txt, then 2500 unnamed parts, then the closing --p--. Because the body part has no
    // name, the first name is always n1.txt.
    QByteArray m = testsupport::hostile::Header("Parts", "multipart/mixed; boundary=\"p\"")
        + "--p\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n";
    for (int i = 1; i <= count; ++i)
        m += i <= named ? "--p\r\nContent-Type: text/plain; name=\"n" + QByteArray::number(i) + ".txt\"\r\n\r\nx\r\n"
                        : QByteArray("--p\r\nContent-Type: text/plain\r\n\r\nx\r\n");
    return m + "--p--\r\n";
}
} // namespace

TEST(PreviewSelection, TheNoteEndsTheNamesOnlyWhenNamesMayBeLeftOut)
{
    using testsupport::hostile::Header;
    testsupport::ByteNamedTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString note = QString::fromUtf16(kMoreAttachmentsNote);
    // Large messages are read from their first kMaxBoundedReadBytes; their attachments are holes.
    const qint64 large = qint64(200) * 1024 * 1024;
    // Case pieces placed at cut * 3 lie well past the part that is read; pieces at cut - 4 cross
    // it.
    const qint64 cut = kMaxBoundedReadBytes;
    const QByteArray mixed = Header("Large", "multipart/mixed; boundary=\"L\"")
        + "--L\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n" + AttachmentHead("L", "first.bin");
    const QByteArray nested = Header("Large", "multipart/mixed; boundary=\"L\"")
        + "--L\r\nContent-Type: multipart/mixed; boundary=\"N\"\r\n\r\n" + AttachmentHead("N", "first.bin");
    const QByteArray forwarded = Header("Large", "multipart/mixed; boundary=\"L\"")
        + "--L\r\nContent-Type: text/plain\r\n\r\nThe body.\r\n"
          "--L\r\nContent-Type: message/rfc822; name=\"fwd.eml\"\r\n\r\n"
        + Header("Inner", "multipart/mixed; boundary=\"M\"") + AttachmentHead("M", "inner.bin");
    // Each piece is an offset and its bytes. A negative offset is minus the piece's length: -9 for
    // the 9 bytes of "\r\n--L--\r\n" and -16 for the 16 bytes of the two closing lines. This puts
    // the piece flush with the end of the file.
    struct Case {
        const char* name;
        qint64 size;
        QList<QPair<qint64, QByteArray>> pieces;
        QStringList shown;
    };
    // Across the cases, the note is added only when something past the cut may open another part.
    // Closing boundaries alone add none, and parts inside an attached message are not counted on
    // their own.
    const Case cases[] = {
        {"one attachment, only its closing line after the cut", large,
         {{0, mixed}, {-9, "\r\n--L--\r\n"}}, {"first.bin"}},
        {"a second attachment after the cut", large,
         {{0, mixed}, {cut * 3, "\r\n" + AttachmentHead("L", "second.bin")}, {-9, "\r\n--L--\r\n"}},
         {"first.bin", note}},
        {"a part of a nested multipart after the cut", large,
         {{0, nested}, {cut * 3, "\r\n" + AttachmentHead("N", "second.bin")}, {-16, "\r\n--N--\r\n--L--\r\n"}},
         {"first.bin", note}},
        {"a nested multipart with only closing lines after the cut", large,
         {{0, nested}, {-16, "\r\n--N--\r\n--L--\r\n"}}, {"first.bin"}},
        {"a part whose line the cut runs through", cut + 4096,
         {{0, mixed}, {cut - 4, "\r\n--L\r\nContent-Type: image/png; name=\"p.png\"\r\n\r\n"}},
         {"first.bin", note}},
        {"a closing line the cut runs through", cut + 4096, {{0, mixed}, {cut - 4, "\r\n--L--\r\n"}},
         {"first.bin"}},
        // An attached message counts as one attachment, whatever parts of its own follow.
        {"an attached message whose own parts go on after the cut", large,
         {{0, forwarded}, {cut * 3, "\r\n" + AttachmentHead("M", "inner2.bin")}, {-16, "\r\n--M--\r\n--L--\r\n"}},
         {"fwd.eml"}},
        {"an attachment after an attached message that the cut runs through", large,
         {{0, forwarded}, {cut * 3, "\r\n--M--\r\n" + AttachmentHead("L", "after.bin")}, {-9, "\r\n--L--\r\n"}},
         {"fwd.eml", note}},
    };
    CPreviewFiles files(dir.path() + '/');
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are named large1 to large8, one per case; large1 is read again at the end.
        const QByteArray path = QFile::encodeName(dir.path()) + "/large" + QByteArray::number(++n) + ".eml";
        ASSERT_TRUE(testsupport::hostile::WriteSparse(path, c.size, c.pieces));
        // Both lists are joined into one text, so a failure prints the whole list with the note in
        // place.
        EXPECT_EQ(files.ReadAttachmentNames(QFile::decodeName(path)).join(u" | ").toStdString(),
                  c.shown.join(u" | ").toStdString());
    }

    // Messages read whole: the note follows the names only past the cap, or past the limit of parts.
    struct Parts {
        int count, named;
        qsizetype shownNames;
        bool noted;
    };
    // The three cases are: 1000 named parts, all shown with no note; 1500 named parts, cut to
    // kMaxShownAttachmentNames plus the note; 3000 parts with 500 named, all 500 shown plus the
    // note, because the limit of parts was reached before the end.
    for (const Parts p : {Parts{1000, 1000, 1000, false}, Parts{1500, 1500, kMaxShownAttachmentNames, true},
                          Parts{3000, 500, 500, true}}) {
        SCOPED_TRACE(p.count);
        const QByteArray path = QFile::encodeName(dir.path()) + "/parts" + QByteArray::number(p.count) + ".eml";
        ASSERT_TRUE(testsupport::hostile::WriteAll(path, PartsMessage(p.count, p.named)));
        const QStringList names = files.ReadAttachmentNames(QFile::decodeName(path));
        // The expected size counts the note as one more entry: 500 names plus the note is 501 for
        // the last case.
        ASSERT_EQ(names.size(), p.shownNames + (p.noted ? 1 : 0));
        EXPECT_EQ(names.first(), QStringLiteral("n1.txt"));
        EXPECT_EQ(names.last() == note, p.noted);
    }

    // A newer selection stops the search; the reading is then thrown away.
    const QByteArray path = QFile::encodeName(dir.path()) + "/large1.eml";
    // Reading large1 through to the end shows no note, but a callback that answers false stops the
    // search at once, and the stopped search reports that parts may follow.
    EXPECT_TRUE(BoundedMessage(QFile::decodeName(path)).PartsMayFollow([] { return false; }));
}

TEST(PreviewCopy, PrivateFolderAndFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString folder = PreviewCopyFolder(temp.path());
    ASSERT_FALSE(folder.isEmpty());
    // The folder is returned with a trailing slash, so a file name can be appended directly.
    EXPECT_TRUE(folder.endsWith('/'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Reused on the next run, and a loosened mode is tightened again.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The base path is passed with a trailing slash this time and still gives the same folder.
    EXPECT_EQ(PreviewCopyFolder(temp.path() + '/'), folder);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString source = temp.filePath(QStringLiteral("Message.EML"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Subject: hi\r\n\r\nbody\r\n");
    f.close();
    // The source is readable by others, and the copy is still 0600, so the source's mode is not
    // carried over.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The name is not in GUID form; this helper takes whatever name it is given.
    const QString copy = folder + QStringLiteral("{X}.mht");
    ASSERT_TRUE(CopyFilePrivately(source, copy));
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile c(copy);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("Subject: hi\r\n\r\nbody\r\n"));
    // Only the real name opens the file on this file system.
    EXPECT_FALSE(CopyFilePrivately(source.toLower(), copy + "2"));
}

TEST(PreviewCopy, RefusesUnsafePlaces)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Someone planted a link where our folder goes: no folder, nothing written through it.
    const QString target = temp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    // The link is given the same name the helper would use for its folder, built with the
    // effective user id.
    const QString planted = temp.filePath(QStringLiteral("tabrix-preview-%1").arg(::geteuid()));
    ASSERT_TRUE(QFile::link(target, planted));
    // An empty result is how the helper refuses.
    EXPECT_TRUE(PreviewCopyFolder(temp.path()).isEmpty());

    // A link at the copy's name is not followed; a FIFO is not read.
    const QString source = temp.filePath(QStringLiteral("m.eml"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QString linkCopy = temp.filePath(QStringLiteral("link.mht"));
    // The link's target does not exist yet. If the copy followed the link it would create
    // "victim", and the check two lines down would fail.
    ASSERT_TRUE(QFile::link(temp.filePath(QStringLiteral("victim")), linkCopy));
    EXPECT_FALSE(CopyFilePrivately(source, linkCopy));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("victim"))));
    const QString fifo = temp.filePath(QStringLiteral("pipe.eml"));
    // Opening a FIFO for reading waits for a writer, so returning false here also shows that the
    // copy does not stop and wait on one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(CopyFilePrivately(fifo, temp.filePath(QStringLiteral("p.mht"))));
    // An empty base path gives no folder.
    EXPECT_TRUE(PreviewCopyFolder(QString()).isEmpty());
}

TEST(PreviewCopy, HolesStayHolesAndANewerSelectionStopsTheCopy)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString source = temp.filePath(QStringLiteral("sparse.eml"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Subject: sparse\r\n\r\nstart");
        // Growing the file by resize leaves a hole between the header and the last three bytes,
        // which are written next.
        ASSERT_TRUE(f.resize(qint64(64) * 1024 * 1024));
        ASSERT_TRUE(f.seek(f.size() - 3));
        f.write("end");
    }
    const QString copy = temp.filePath(QStringLiteral("copy.mht"));
    ASSERT_TRUE(CopyFilePrivately(source, copy));
    QFile a(source);
    QFile b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.read(32), b.read(32));
    a.seek(a.size() - 3);
    b.seek(b.size() - 3);
    // Only the copy's last bytes are compared with the fixed text; the source was the one that
    // wrote it.
    EXPECT_EQ(b.read(3), QByteArray("end"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // st_blocks counts 512-byte units, so less than 16 MiB allocated for a 64 MiB copy means the
    // hole was not filled with zeros.
    EXPECT_LT(st.st_blocks * 512, 16 * 1024 * 1024) << "the hole was written out";

    // A copy that is no longer wanted stops and fails.
    int asked = 0;
    // The callback answers false on its first call, since ++asked < 1 is 1 < 1, so the copy is
    // stopped at its first check and fails. Asked being at least 1 shows that the callback was
    // consulted.
    EXPECT_FALSE(CopyFilePrivately(source, copy, [&] { return ++asked < 1; }));
    EXPECT_GE(asked, 1);
}
