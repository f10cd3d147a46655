// What an exporter that was killed left behind: the file it was copying into a destination folder
// never stands under a visible name, and the next export removes that file and the work folder of the
// dead one, and nothing of a live export's or of the user's.
#include "export/ExportWorkFolder.h"
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "platform/MessageBox.h"
#include "platform/PartFiles.h"
#include "platform/WholeFiles.h"
#include "store/writer/StoreBuilder.h"
#include "support/ScopedEnvFolder.h"
#include "support/UserFilesBeside.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storewriter;

namespace {

// A store of one folder: a small message, then one whose 8 MB attachment takes many pieces to copy.
QByteArray StoreWithALargeMessage()
{
    CStoreBuilder b;
    SFolder& folder = b.Top().AddFolder(QStringLiteral("F"));
    for (const QString& subject : {QStringLiteral("Small"), QStringLiteral("Large")}) {
        SMessage& m = folder.AddMessage();
        m.subject = subject;
        m.senderName = QStringLiteral("Ann");
        m.senderEmail = QStringLiteral("ann@example.org");
        m.body = QStringLiteral("See the attachment.");
        if (subject == QLatin1String("Large")) {
            QByteArray bytes(8 * 1024 * 1024, Qt::Uninitialized);
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 167) ^ (i >> 11));
            m.attachments.append({QStringLiteral("large.bin"), bytes, QStringLiteral("application/octet-stream"), QString(), nullptr});
        }
    }
    return b.Build(EStoreLayout::Unicode64, EStoreEncoding::None);
}

struct Exporter {
    explicit Exporter(const QByteArray& store, const QString& workFolder = QString())
    {
        EXPECT_EQ(exporter.OpenStoreMemory(store), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, f.name == QLatin1String("F"));
        exporter.SetSourceStorePath(QStringLiteral("/mail/Archive.pst"));
        if (!workFolder.isEmpty())
            exporter.SetWorkFolder(workFolder);
    }
    ExportResult Export(const QString& dest) { return exporter.Export(0, 0, 1, dest, 0, 0, QString()); }
    CStoreExporter exporter;
};

std::function<bool()>* g_stopWhen = nullptr;
int g_stoppedPipe = -1;

// The child's keep-alive: once the moment has come, it says so and stands there until it is killed.
void StandStillWhenCaught(void*)
{
    if (!(*g_stopWhen)())
        return;
    const char byte = 1;
    (void)!::write(g_stoppedPipe, &byte, 1);
    for (;;)
        ::pause();
}

// Runs an export into `dest` in a child process, which stops for good at the first tick of its
// keep-alive at which `stopWhen` holds; returns the child once it stands there, or -1 when it ended
// without coming there.
pid_t ExportUntil(Exporter& run, const QString& dest, std::function<bool()> stopWhen)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        g_stopWhen = &stopWhen;
        g_stoppedPipe = fds[1];
        run.exporter.SetKeepAliveCallback(&StandStillWhenCaught, nullptr);
        run.Export(dest);
        ::_exit(3);
    }
    ::close(fds[1]);
    pollfd wait{fds[0], POLLIN, 0};
    char byte = 0;
    const bool stopped = child > 0 && ::poll(&wait, 1, 120 * 1000) == 1 && ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    if (!stopped && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return stopped ? child : -1;
}

// A child export standing still, killed when told or at the latest when the test ends.
class StoppedChild
{
public:
    explicit StoppedChild(pid_t pid) : m_pid(pid) {}
    ~StoppedChild() { Kill(); }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;
    bool Stands() const { return m_pid > 0; }
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The part-files in `folder`, but for the names in `planted`.
QStringList PartFilesIn(const QString& folder, const QStringList& planted)
{
    QStringList parts;
    for (const QString& name : Entries(folder))
        if (IsPartFileName(QFile::encodeName(name)) && !planted.contains(name))
            parts << name;
    return parts;
}

// The export's own sub-folders in the work folder `base` that hold files: every sub-folder but the
// ones named in `except`.
QStringList WorkFoldersWithFiles(const QString& base, const QStringList& except)
{
    QStringList found;
    for (const QString& name : QDir(base).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (!except.contains(name) && QDirIterator(base + name, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext())
            found << name;
    return found;
}

class QuietBoxes
{
public:
    QuietBoxes() : m_previous(SetMessageBoxes(&m_boxes)) {}
    ~QuietBoxes() { SetMessageBoxes(m_previous); }

private:
    CScriptedMessageBoxes m_boxes;
    IMessageBoxes* m_previous;
};

} // namespace

TEST(ExportLeftovers, AnExporterKilledDuringACopyLeavesNoVisibleFileAndTheNextExportRemovesWhatItLeft)
{
    QuietBoxes boxes;
    const QByteArray store = StoreWithALargeMessage();
    QTemporaryDir work, dest;
    const QString workFolder = work.path() + QLatin1Char('/');
    // An earlier export stands in the folder, with files of the user's beside it.
    Exporter first(store, workFolder);
    ASSERT_EQ(first.Export(dest.path()), ExportResult::Done);
    QDirIterator found(dest.path(), {QStringLiteral("1.eml")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const QString folder = QFileInfo(found.next()).absolutePath() + QLatin1Char('/');
    ASSERT_EQ(Entries(folder), (QStringList{QStringLiteral("1.eml"), QStringLiteral("2.eml")}));
    const std::string whole = "1.eml 2.eml";
    std::optional<QByteArray> earlier = ReadWholeFile(folder + QStringLiteral("2.eml"));
    ASSERT_TRUE(earlier);
    testsupport::UserFilesBeside users;
    users.Plant({folder + QStringLiteral("1.eml"), folder + QStringLiteral("2.eml")}, QStringLiteral("{some run}"));
    users.PlantNearPartFiles(folder);
    const QStringList planted = Entries(folder);
    const QStringList usersNames = users.NamesIn(folder.chopped(1));
    ASSERT_FALSE(usersNames.isEmpty());
    // The visible names in the folder that are not the user's.
    const auto visible = [&] {
        QStringList names;
        for (const QString& name : Entries(folder))
            if (!name.startsWith(QLatin1Char('.')) && !usersNames.contains(name))
                names << name;
        return names.join(QLatin1Char(' ')).toStdString();
    };

    // Killed while the large message is copied over the earlier 2.eml: whatever it was writing.
    Exporter killed(store, workFolder);
    StoppedChild child(ExportUntil(killed, dest.path(), [&] {
        for (const QString& name : Entries(folder))
            if (!planted.contains(name) && QFileInfo(folder + name).size() >= 1024 * 1024)
                return true;
        return false;
    }));
    ASSERT_TRUE(child.Stands()) << "the export never copied the large message";
    child.Kill();
    EXPECT_EQ(visible(), whole) << "no visible file is left but the whole ones";
    EXPECT_EQ(ReadWholeFile(folder + QStringLiteral("2.eml")), earlier) << "the earlier file stands as it was";
    EXPECT_EQ(PartFilesIn(folder, planted).size(), 1) << "the copy was cut short under a hidden name";

    // A copy under way in another export is no leftover.
    CPartFile live;
    CFileWriter liveOut;
    ASSERT_TRUE(live.Open(folder + QStringLiteral("3.eml"), liveOut));
    ASSERT_TRUE(liveOut.Write("under way"));
    const QString liveName = QFileInfo(live.Path()).fileName();

    Exporter next(store, workFolder);
    EXPECT_EQ(next.Export(dest.path()), ExportResult::Done);
    EXPECT_EQ(PartFilesIn(folder, planted).join(QLatin1Char(' ')), liveName) << "the killed export's part-file is gone";
    EXPECT_EQ(visible(), whole);
    EXPECT_EQ(users.Changed(), QStringList());
    for (const QString& name : planted)
        EXPECT_TRUE(QFileInfo(folder + name).isSymLink() || QFileInfo::exists(folder + name)) << name.toStdString();
    EXPECT_TRUE(liveOut.Close());
}

TEST(ExportLeftovers, TheWorkFolderOfAKilledExporterGoesWithTheNextExportWhileALiveOnesStays)
{
    QuietBoxes boxes;
    const QByteArray store = StoreWithALargeMessage();
    testsupport::ScopedEnvFolder temp("TMPDIR");
    QTemporaryDir dest;
    const QString base = GetWorkFolder();
    ASSERT_TRUE(base.startsWith(temp.Path()));
    const QString guid = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    const QString mark = QString::fromLatin1(kExportWorkFolderMark);

    // Files of the user's in the temporary folder and beside the work folders, some named near them.
    const QStringList userFiles{temp.Path() + QStringLiteral("/notes.txt"), base + QStringLiteral("export-") + guid + QStringLiteral("/body.txt"),
                                base + mark + QStringLiteral("not-a-guid/body.txt"), base + mark + guid.toLower() + QStringLiteral("/body.txt"),
                                base + mark + QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1}"),
                                temp.Path() + QStringLiteral("/elsewhere/kept.txt")};
    for (const QString& path : userFiles) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(WriteWholeFile(path, "the user's own"));
    }
    // A link named as a work folder, to a folder of the user's; and another user's work folder.
    ASSERT_TRUE(QFile::link(temp.Path() + QStringLiteral("/elsewhere"), base + mark + guid));
    const QString others = base + mark + QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F2}");
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(others));
        ASSERT_TRUE(WriteWholeFile(others + QStringLiteral("/body.txt"), "another user's"));
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    }
    const QStringList before = Entries(base);

    // One export stands still in its work, another is killed in its work.
    Exporter standing(store);
    StoppedChild live(ExportUntil(standing, dest.path(), [&] { return !WorkFoldersWithFiles(base, before).isEmpty(); }));
    ASSERT_TRUE(live.Stands());
    const QStringList liveFolders = WorkFoldersWithFiles(base, before);
    ASSERT_EQ(liveFolders.size(), 1);
    Exporter killed(store);
    StoppedChild child(ExportUntil(killed, dest.path(), [&] { return !WorkFoldersWithFiles(base, before + liveFolders).isEmpty(); }));
    ASSERT_TRUE(child.Stands());
    child.Kill();
    const QStringList deadFolders = WorkFoldersWithFiles(base, before + liveFolders);
    ASSERT_EQ(deadFolders.size(), 1);
    // And one in this process is at work too.
    CExportWorkFolder here;
    ASSERT_TRUE(here.Make(base));
    ASSERT_TRUE(WriteWholeFile(here.Path() + QStringLiteral("body.txt"), "at work"));

    Exporter next(store);
    EXPECT_EQ(next.Export(dest.path()), ExportResult::Done);
    QStringList expected = before + liveFolders;
    expected << QFileInfo(here.Path().chopped(1)).fileName();
    expected.sort();
    EXPECT_EQ(Entries(base).join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString())
        << "the killed export's folder is gone, and every other one stands";
    EXPECT_FALSE(QFileInfo::exists(base + deadFolders.at(0)));
    EXPECT_TRUE(QDirIterator(base + liveFolders.at(0), QDir::Files, QDirIterator::Subdirectories).hasNext());
    EXPECT_TRUE(QFileInfo::exists(here.Path() + QStringLiteral("body.txt")));
    for (const QString& path : userFiles)
        EXPECT_EQ(ReadWholeFile(path), QByteArray("the user's own")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(base + mark + guid).isSymLink());
    if (::geteuid() == 0) {
        EXPECT_EQ(ReadWholeFile(others + QStringLiteral("/body.txt")), QByteArray("another user's"));
    }
}
