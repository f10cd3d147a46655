// Outlook Express store output into the user's Maildir: folder paths, whole copies of message files,
// and whole exports checked with Python's mailbox reader and Dovecot against the EML files road.
#include "export/StoreExporter.h"
#include "platform/FileNames.h"
#include "platform/MailboxName.h"
#include "store/writer/StoreBuilder.h"
#include "support/DovecotStatus.h"
#include "support/EntriesBelow.h"
#include "support/Fixtures.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedMaildir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storewriter;
using testsupport::EntriesBelow;
using testsupport::ScopedMaildir;

namespace {

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

// Every byte of a file of any length, made up as it is read: each 8-byte word holds its own index.
class PatternDevice : public QIODevice
{
public:
    explicit PatternDevice(qint64 size) : m_size(size) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    qint64 size() const override { return m_size; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 n = std::min(maxSize, m_size - at);
        qint64 i = 0;
        for (; at % 8 == 0 && i + 8 <= n; i += 8) {
            const quint64 word = quint64(at + i) / 8;
            std::memcpy(data + i, &word, 8);
        }
        for (; i < n; ++i) {
            const quint64 word = quint64(at + i) / 8;
            data[i] = char(word >> (8 * ((at + i) % 8)));
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
};

// Counts what it is given and checks that each piece begins where the last one ended.
struct CheckingStream : IStream {
    quint64 total = 0;
    int writes = 0;
    int failAt = 0; // the write that fails, from 1; 0: none
    bool inOrder = true;
    HRESULT Write(const void* pv, quint32 cb, quint32* written) override
    {
        ++writes;
        if (written)
            *written = 0;
        if (writes == failAt)
            return STG_E_MEDIUMFULL;
        if (total % 8 == 0 && cb >= 8) {
            quint64 word = 0;
            std::memcpy(&word, pv, 8);
            inOrder = inOrder && word == total / 8;
        }
        total += cb;
        if (written)
            *written = cb;
        return S_OK;
    }
    void Release() override {}
};

QJsonObject RunSummary(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{testsupport::SourceDir() + QStringLiteral("/tests/export/data/maildir_summary.py")} + arguments);
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// What Python's mailbox module reads from a Maildir: folder name -> messages.
QJsonObject PythonMaildir(const QString& root)
{
    return RunSummary({root});
}

using Counts = testsupport::MailboxCounts;
using testsupport::DovecotStatus;

const QDateTime kWhen(QDate(2022, 6, 7), QTime(8, 9, 10), QTimeZone::utc());

SMessage& Mail(SFolder& folder, const QString& subject)
{
    SMessage& m = folder.AddMessage();
    m.subject = subject;
    m.senderName = QStringLiteral("Ann Sender");
    m.senderEmail = QStringLiteral("ann@example.org");
    m.deliveryTime = kWhen;
    m.recipients.append({QStringLiteral("Bob"), QStringLiteral("bob@example.org"), 1});
    m.body = subject + QStringLiteral(" body");
    return m;
}

// Nested folders, a non-Latin name, dotted and slashed names, an item and an attachment.
QByteArray NamesStore()
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    Mail(inbox, QStringLiteral("First"));
    Mail(inbox, QStringLiteral("Second")).attachments.append(
        {QStringLiteral("data.bin"), QByteArray(70000, 'd'), QStringLiteral("application/octet-stream"), QString(), nullptr});
    SFolder& projects = inbox.AddFolder(QStringLiteral("Projects v2.1"));
    Mail(projects, QStringLiteral("Dotted"));
    Mail(projects.AddFolder(QStringLiteral("\u65e5\u672c\u8a9e")), QStringLiteral("Japanese"));
    Mail(b.Top().AddFolder(QStringLiteral("a/b")), QStringLiteral("Slash"));
    Mail(b.Top().AddFolder(QStringLiteral("..")), QStringLiteral("Climb"));
    Mail(b.Top().AddFolder(QStringLiteral("\u0410\u0440\u0445\u0438\u0432")), QStringLiteral("Cyrillic"));
    SMessage& task = Mail(b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")), QStringLiteral("Do it"));
    task.messageClass = QStringLiteral("IPM.Task");
    return b.Build(EStoreLayout::Unicode64, EStoreEncoding::Permutative);
}

// The Maildir++ directory name of a store folder path below the folder whose directory is `parent`
// ("" for the root), as Python names folders: without the leading dot.
QString MaildirFolder(const QString& parent, const QString& backslashPath)
{
    QString dir = parent;
    for (const QString& name : backslashPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        dir += QLatin1Char('.') + QString::fromLatin1(EncodeMailboxName(name));
    return dir.startsWith(QLatin1Char('.')) ? dir.mid(1) : dir;
}

// Dovecot's name of the same folder: "^" between levels, and INBOX for the root.
QString DovecotFolder(const QString& parent, const QString& backslashPath)
{
    QStringList names = backslashPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parent.isEmpty())
        names.prepend(parent);
    return names.isEmpty() ? QStringLiteral("INBOX") : names.join(QLatin1Char('^'));
}

// Hashes of the EML files the files road wrote for each store folder (by its backslash path), as
// the Maildir summary hashes messages.
QMap<QString, QStringList> EmlRoad(CStoreExporter& exporter, const QString& out)
{
    const QJsonObject files = RunSummary({QStringLiteral("--eml"), out});
    QMap<QString, QStringList> byFolder;
    for (const store::StoreFolder& f : exporter.StoreFolders()) {
        if (!exporter.GetCheck(f.nid))
            continue;
        const QString path = exporter.GetFolderPath(f.nid);
        for (const QJsonValue& hash : files[exporter.DestinationFolderOf(f.nid)].toArray())
            byFolder[path] << hash.toString();
        byFolder[path].sort();
    }
    return byFolder;
}

// A folder of a built tree, by the subject of its one message: its name, and its parent's subject
// (empty for a folder right below the top folder).
struct TreeFolder {
    QString name;
    QString parent;
};

// Twelve folders nested below the top, each name long, not Latin or both, whose Maildir++ names
// together pass 255 bytes several times over; beside them two long names that differ only at
// their end, and a folder without a name.
QByteArray DeepTreeStore(QMap<QString, TreeFolder>& tree)
{
    const QString names[] = {
        QStringLiteral("Correspondence with the regional offices about the yearly budget review"),
        QString::fromUtf8("Переписка с региональными отделениями о годовом бюджете"),
        QString::fromUtf8("地域事務所との年間予算の見直しに関する往復書簡"),
        QStringLiteral("Release notes v1.2.3 / drafts and reviews of every chapter"),
        QString::fromUtf8("Αλληλογραφία με τα περιφερειακά γραφεία για τον προϋπολογισμό"),
        QString::fromUtf8("Mail 📨 from the team 📨 about the plans 📨 for next year"),
    };
    CStoreBuilder b;
    SFolder* folder = &b.Top();
    QString parent;
    for (int level = 1; level <= 12; ++level) {
        const QString name = QStringLiteral("%1 ").arg(level) + names[(level - 1) % 6];
        folder = &folder->AddFolder(name);
        const QString subject = QStringLiteral("Level %1").arg(level);
        Mail(*folder, subject);
        tree.insert(subject, {name, parent});
        parent = subject;
    }
    for (const QString& end : {QStringLiteral("A"), QStringLiteral("B")}) {
        const QString name = QStringLiteral("Archive of the old server, ").repeated(12) + end;
        Mail(b.Top().AddFolder(name), QStringLiteral("Sibling ") + end);
        tree.insert(QStringLiteral("Sibling ") + end, {name, QString()});
    }
    Mail(b.Top().AddFolder(QString()), QStringLiteral("Unnamed"));
    tree.insert(QStringLiteral("Unnamed"), {QString(), QString()});
    return b.Build(EStoreLayout::Unicode64, EStoreEncoding::Permutative);
}

// The Maildir++ folder (as Python names it) of each message, by subject; every folder must hold
// `copies` messages of one subject.
QMap<QString, QString> FoldersBySubject(const QString& root, int copies)
{
    const QJsonObject python = PythonMaildir(root);
    QMap<QString, QString> folders;
    for (auto it = python.constBegin(); it != python.constEnd(); ++it) {
        const QJsonArray messages = it.value().toArray();
        if (messages.isEmpty())
            continue;
        EXPECT_EQ(messages.size(), copies) << it.key().toStdString();
        for (const QJsonValue& m : messages) {
            const QString subject = m[QLatin1String("subject")].toString();
            EXPECT_EQ(folders.value(subject, it.key()), it.key()) << subject.toStdString();
            folders.insert(subject, it.key());
        }
    }
    return folders;
}

// Dovecot's name of a Maildir++ folder: its levels decoded, "^" between them.
QString DovecotName(const QString& folder)
{
    QStringList levels;
    for (const QString& level : folder.split(QLatin1Char('.')))
        levels << DecodeMailboxName(level.toUtf8());
    return levels.join(QLatin1Char('^'));
}

// Exports every checked folder into the mail store at `root`, made read-only for the export.
// Permissions do not bind root: then the export runs in a child process as an unprivileged user,
// who is given the store and the work folder, and its summary comes back through a pipe.
ExportSummary ExportIntoReadOnlyStore(CStoreExporter& exporter, const QString& root, const QStringList& owned)
{
    const QByteArray native = QFile::encodeName(root);
    const auto run = [&] { return exporter.Export(0, 1, 0, QString(), 0, 0, QString()); };
    if (::geteuid() != 0) {
        ::chmod(native.constData(), 0500);
        run();
        ::chmod(native.constData(), 0700);
        return exporter.LastExportSummary();
    }
    for (const QString& path : owned) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path}), 0);
        ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0755);
    }
    ::chmod(native.constData(), 0500);
    int pipe[2] = {-1, -1};
    EXPECT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        run();
        const ExportSummary& s = exporter.LastExportSummary();
        const QByteArray text = QByteArray::number(int(s.result)) + ' ' + QByteArray::number(s.written) + ' '
                                + QByteArray::number(s.damaged) + ' ' + QByteArray::number(s.unwritten) + ' '
                                + s.failure.toUtf8();
        const bool sent = ::write(pipe[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipe[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipe[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::chmod(native.constData(), 0700);
    const QList<QByteArray> fields = text.split(' ');
    ExportSummary summary;
    if (fields.size() < 5)
        return summary;
    summary.result = ExportResult(fields[0].toInt());
    summary.written = fields[1].toInt();
    summary.damaged = fields[2].toInt();
    summary.unwritten = fields[3].toInt();
    summary.failure = QString::fromUtf8(text.mid(fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 4));
    return summary;
}

class OeExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        exporter.SetSourceStorePath(QStringLiteral("/mail/Archive.pst"));
    }
    void Open(const QByteArray& store)
    {
        ASSERT_EQ(exporter.OpenStoreMemory(store), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, true);
    }
    // The folder a user picked in the picker: made by hand here, as another program would.
    quint32 PickedFolder(const QString& name)
    {
        std::unique_ptr<IStoreNamespace> store;
        EXPECT_EQ(CreateStoreNamespace(maildir.Root(), store), S_OK);
        EXPECT_EQ(store->Initialize(), S_OK);
        STOREFOLDERID id = 0;
        EXPECT_TRUE(SUCCEEDED(store->CreateFolder(FOLDERID_ROOT, name.toUtf8(), id)));
        return id;
    }

    ScopedMaildir maildir;
    QTemporaryDir work;
    CStoreExporter exporter;
};

} // namespace

TEST(OeStoreWriterPaths, NamesAreTakenUpToTheirBackslash)
{
    const std::tuple<QString, int, QStringList> table[] = {
        {QStringLiteral("Inbox\\"), 1, {QStringLiteral("Inbox")}},
        {QStringLiteral("Inbox\\Projects\\"), 2, {QStringLiteral("Inbox"), QStringLiteral("Projects")}},
        {QStringLiteral("Inbox\\Projects"), 1, {QStringLiteral("Inbox"), QString()}},
        {QStringLiteral("\\Inbox\\"), 0, {QStringLiteral("\\Inbox")}},
        {QStringLiteral("Inbox"), 0, {QString()}},
        {QString(), 0, {QString()}},
        {QStringLiteral("A\\\\B\\"), 3, {QStringLiteral("A"), QString(), QStringLiteral("B")}},
    };
    for (const auto& [path, count, names] : table) {
        EXPECT_EQ(CountPathComponents(path), count) << path.toStdString();
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(GetPathComponent(path, i), names[i]) << path.toStdString() << " " << i;
        EXPECT_EQ(GetPathComponent(path, names.size() + 1), QString());
    }
}

TEST(OeStoreWriterCopy, EveryWriteCountsAndFilesPastFourGigabytesGoWhole)
{
    const qint64 big = (qint64(1) << 32) + 1000;
    PatternDevice device(big);
    CheckingStream stream;
    EXPECT_TRUE(CopyToStoreStream(device, stream));
    EXPECT_EQ(stream.total, quint64(big));
    EXPECT_TRUE(stream.inOrder);

    // A failure in the middle spoils the copy, though the last write succeeds.
    PatternDevice small(5 * 512);
    CheckingStream failing;
    failing.failAt = 3;
    EXPECT_FALSE(CopyToStoreStream(small, failing));

    // A file that ends before its length was read (it shrank meanwhile) is no whole copy.
    class Shrinking : public PatternDevice
    {
    public:
        Shrinking() : PatternDevice(4096) {}
    protected:
        qint64 readData(char* data, qint64 maxSize) override { return pos() >= 1024 ? 0 : PatternDevice::readData(data, maxSize); }
    } shrinking;
    CheckingStream unfinished;
    EXPECT_FALSE(CopyToStoreStream(shrinking, unfinished));
}

TEST_F(OeExportTest, FolderPathsAreFoundOrMadeAndFilesAreStoredWhole)
{
    ASSERT_TRUE(exporter.OpenOeNamespace());
    exporter.CreateOeFolderPath(QStringLiteral("Inbox\\"), FOLDERID_ROOT);
    ASSERT_TRUE(exporter.OpenOeFolderObject());
    const quint32 inbox = exporter.FindOeSubFolder(QStringLiteral("Inbox"), FOLDERID_ROOT);
    EXPECT_NE(inbox, 0u);
    EXPECT_EQ(exporter.OpenOeFolderObject()->Id(), inbox);
    exporter.CreateOeFolderPath(QStringLiteral("Inbox\\"), FOLDERID_ROOT);
    EXPECT_EQ(exporter.OpenOeFolderObject()->Id(), inbox);
    // Without its closing backslash the last name is no folder.
    exporter.CreateOeFolderPath(QStringLiteral("Inbox\\Projects"), FOLDERID_ROOT);
    EXPECT_EQ(exporter.OpenOeFolderObject()->Id(), inbox);
    EXPECT_EQ(exporter.FindOeSubFolder(QStringLiteral("Projects"), inbox), 0u);
    // Names are compared exactly: another case is another folder.
    exporter.CreateOeFolderPath(QStringLiteral("inbox\\"), FOLDERID_ROOT);
    const quint32 lower = exporter.OpenOeFolderObject()->Id();
    EXPECT_NE(lower, inbox);
    EXPECT_EQ(exporter.FindOeSubFolder(QStringLiteral("inbox"), FOLDERID_ROOT), lower);
    exporter.CreateOeFolderPath(QString(), inbox);
    EXPECT_EQ(exporter.OpenOeFolderObject()->Id(), inbox);
    const QStringList made = QDir(maildir.Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(QSet<QString>(made.cbegin(), made.cend()),
              (QSet<QString>{QStringLiteral(".Inbox"), QStringLiteral(".inbox"), QStringLiteral("cur"),
                             QStringLiteral("new"), QStringLiteral("tmp")}))
        << made.join(QLatin1Char(' ')).toStdString();

    // Files of every shape of the last piece: none, short, one whole piece and more.
    QTemporaryDir files;
    QSet<QByteArray> expected;
    for (const qsizetype size : {0, 1, 488, 512, 1000, 1024, 1537, 200000}) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + size) % 251);
        expected.insert(bytes);
        EXPECT_TRUE(exporter.SaveEmlToOe(WriteFile(files.filePath(QString::number(size)), bytes))) << size;
    }
    EXPECT_FALSE(exporter.SaveEmlToOe(files.filePath(QStringLiteral("missing"))));
    const QString folder = maildir.Root() + QStringLiteral("/.Inbox");
    QSet<QByteArray> stored;
    for (const QString& name : Entries(folder + QStringLiteral("/new"))) {
        EXPECT_FALSE(name.contains(QLatin1Char(':'))) << "unread messages carry no flags";
        stored.insert(FileBytes(folder + QStringLiteral("/new/") + name));
    }
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(Entries(folder + QStringLiteral("/cur")).isEmpty());
    EXPECT_TRUE(Entries(folder + QStringLiteral("/tmp")).isEmpty());
}

TEST_F(OeExportTest, ExportMatchesTheEmlRoadForPythonAndDovecot)
{
    Open(NamesStore());
    QTemporaryDir emlOut;
    ASSERT_EQ(exporter.Export(0, 0, 1, emlOut.path(), 0, 0, QString()), ExportResult::Done);
    const QMap<QString, QStringList> eml = EmlRoad(exporter, emlOut.path());

    const quint32 picked = PickedFolder(QStringLiteral("Recovered"));
    ASSERT_EQ(exporter.Export(0, 1, 1, QStringLiteral("Recovered"), int(picked), 0, QString()), ExportResult::Done)
        << exporter.LastExportSummary().failure.toStdString();
    EXPECT_EQ(exporter.LastExportSummary().written, 8);

    // Python reads every folder and message, byte for byte what the files road wrote, none seen.
    const QJsonObject python = PythonMaildir(maildir.Root());
    int messages = 0;
    for (auto it = eml.cbegin(); it != eml.cend(); ++it) {
        const QString dir = MaildirFolder(QStringLiteral(".Recovered"), it.key());
        ASSERT_TRUE(python.contains(dir)) << dir.toStdString();
        QStringList hashes;
        for (const QJsonValue& m : python[dir].toArray()) {
            hashes << m[QLatin1String("sha1")].toString();
            EXPECT_EQ(m[QLatin1String("subdir")].toString(), QStringLiteral("new"));
            EXPECT_EQ(m[QLatin1String("flags")].toString(), QString());
        }
        hashes.sort();
        EXPECT_EQ(hashes, it.value()) << it.key().toStdString();
        messages += hashes.size();
    }
    EXPECT_EQ(messages, 8);
    EXPECT_TRUE(python.contains(QStringLiteral("Recovered.Top of Personal Folders.Inbox.Projects v2\\2e1.&ZeVnLIqe-")));
    EXPECT_TRUE(python.contains(QStringLiteral("Recovered.Top of Personal Folders.\\2e\\2e")));

    // Dovecot lists the same folders under their own names, with the same counts, all unseen.
    if (QStandardPaths::findExecutable(QStringLiteral("doveadm")).isEmpty())
        GTEST_SKIP() << "doveadm is not installed";
    const QMap<QString, Counts> dovecot = DovecotStatus(maildir.Root());
    ASSERT_FALSE(dovecot.isEmpty());
    for (auto it = eml.cbegin(); it != eml.cend(); ++it) {
        const QString name = DovecotFolder(QStringLiteral("Recovered"), it.key());
        const int n = int(it.value().size());
        EXPECT_EQ(dovecot.value(name), (Counts{n, n})) << name.toStdString();
    }
    for (const char* name : {"Inbox^Projects v2.1^\u65e5\u672c\u8a9e", "a/b", "..", "\u0410\u0440\u0445\u0438\u0432"})
        EXPECT_TRUE(dovecot.contains(QStringLiteral("Recovered^Top of Personal Folders^") + QString::fromUtf8(name))) << name;
    EXPECT_EQ(dovecot.value(QStringLiteral("INBOX")), (Counts{0, 0}));
}

TEST_F(OeExportTest, ASecondExportAddsMessagesAndReusesTheFolders)
{
    Open(NamesStore());
    const quint32 picked = PickedFolder(QStringLiteral("Recovered"));
    ASSERT_EQ(exporter.Export(0, 1, 0, QStringLiteral("Recovered"), int(picked), 0, QString()), ExportResult::Done);
    const auto folders = [&] {
        return QDir(maildir.Root()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList first = folders();
    const QString inbox = maildir.Root() + QStringLiteral("/.Recovered.Top of Personal Folders.Inbox/new");
    EXPECT_EQ(Entries(inbox).size(), 2);
    ASSERT_TRUE(exporter.OpenOeNamespace());
    const quint32 top = exporter.FindOeSubFolder(QStringLiteral("Top of Personal Folders"), picked);
    EXPECT_NE(top, 0u);

    // Another exporter, as after a restart, finds the same folders by the same ids.
    CStoreExporter again;
    again.SetWorkFolder(work.path() + QLatin1Char('/'));
    ASSERT_EQ(again.OpenStoreMemory(NamesStore()), store::StoreError::None);
    for (const store::StoreFolder& f : again.StoreFolders())
        again.SetFolderChecked(f.nid, true);
    ASSERT_EQ(again.Export(0, 1, 0, QStringLiteral("Recovered"), int(picked), 0, QString()), ExportResult::Done);
    EXPECT_EQ(folders(), first);
    EXPECT_EQ(Entries(inbox).size(), 4);
    ASSERT_TRUE(again.OpenOeNamespace());
    EXPECT_EQ(again.FindOeSubFolder(QStringLiteral("Top of Personal Folders"), picked), top);
}

// Every folder of a deep tree of long and non-Latin names, and one without a name, gets a folder of
// its own in its parent's, named to fit one file-system name: the name itself where it fits with
// room kept for the levels below, otherwise as much of it as fits and a mark of the whole name;
// the one without a name is called "_", as on the EML road.
// Python and Dovecot read them all; a second export delivers into the same folders.
TEST_F(OeExportTest, DeepLongAndUnnamedFoldersKeepTheTreeInNamesThatFit)
{
    QMap<QString, TreeFolder> tree;
    const QByteArray store = DeepTreeStore(tree);
    qsizetype whole = 0;
    for (const TreeFolder& f : std::as_const(tree))
        whole += 1 + EncodeMailboxName(f.name).size();
    ASSERT_GT(whole, 4 * 255);
    Open(store);
    const auto check = [&](int copies) {
        const QMap<QString, QString> folders = FoldersBySubject(maildir.Root(), copies);
        EXPECT_EQ(QSet<QString>(folders.cbegin(), folders.cend()).size(), tree.size());
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const QString folder = folders.value(it.key());
            ASSERT_FALSE(folder.isEmpty());
            EXPECT_LE(QFile::encodeName(QLatin1Char('.') + folder).size(), 255);
            const QString parent = it->parent.isEmpty() ? QStringLiteral("Top of Personal Folders") : folders.value(it->parent);
            ASSERT_TRUE(folder.startsWith(parent + QLatin1Char('.'))) << folder.toStdString();
            const QString level = folder.mid(parent.size() + 1);
            ASSERT_FALSE(level.contains(QLatin1Char('.')));
            const QString name = DecodeMailboxName(level.toUtf8());
            if (name == (it->name.isEmpty() ? QStringLiteral("_") : it->name))
                continue;
            const QString mark = QLatin1Char('~') + NameMark(it->name);
            ASSERT_TRUE(name.endsWith(mark)) << name.toStdString();
            const QString kept = name.chopped(mark.size());
            EXPECT_TRUE(kept == QLatin1String("_") || (!kept.isEmpty() && it->name.startsWith(kept))) << name.toStdString();
        }
        // A name that fits stays whole; the deepest ones, and the ones too long anywhere, are cut.
        EXPECT_TRUE(folders.value(QStringLiteral("Level 1")).endsWith(QString::fromLatin1(EncodeMailboxName(tree[QStringLiteral("Level 1")].name))));
        EXPECT_TRUE(folders.value(QStringLiteral("Level 12")).endsWith(QLatin1Char('~') + NameMark(tree[QStringLiteral("Level 12")].name)));
        EXPECT_EQ(folders.value(QStringLiteral("Unnamed")), QStringLiteral("Top of Personal Folders._"));
        if (QStandardPaths::findExecutable(QStringLiteral("doveadm")).isEmpty())
            return;
        const QMap<QString, Counts> dovecot = DovecotStatus(maildir.Root());
        for (const QString& folder : folders)
            EXPECT_EQ(dovecot.value(DovecotName(folder)), (Counts{copies, copies})) << DovecotName(folder).toStdString();
    };

    ASSERT_EQ(exporter.Export(0, 1, 0, QString(), 0, 0, QString()), ExportResult::Done)
        << exporter.LastExportSummary().failure.toStdString();
    EXPECT_EQ(exporter.LastExportSummary().written, tree.size());
    check(1);
    const QStringList first = QDir(maildir.Root()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);

    CStoreExporter again;
    again.SetWorkFolder(work.path() + QLatin1Char('/'));
    ASSERT_EQ(again.OpenStoreMemory(store), store::StoreError::None);
    for (const store::StoreFolder& f : again.StoreFolders())
        again.SetFolderChecked(f.nid, true);
    ASSERT_EQ(again.Export(0, 1, 0, QString(), 0, 0, QString()), ExportResult::Done);
    EXPECT_EQ(QDir(maildir.Root()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), first);
    check(2);
}

// A folder that cannot be made takes none of its messages, and no other folder takes them: they are
// counted as not written and the export fails, saying why. First the mail store is read-only, then
// a tree is too deep for even the shortest names to fit.
TEST_F(OeExportTest, AFolderThatCannotBeMadeCountsItsMessagesAsNotWritten)
{
    Open(NamesStore());
    {
        std::unique_ptr<IStoreNamespace> made;
        ASSERT_EQ(CreateStoreNamespace(maildir.Root(), made), S_OK);
        ASSERT_EQ(made->Initialize(), S_OK);
    }
    const QStringList before = EntriesBelow(maildir.Root());
    const ExportSummary readOnly = ExportIntoReadOnlyStore(exporter, maildir.Root(), {maildir.Root(), work.path()});
    EXPECT_EQ(readOnly.result, ExportResult::Failed);
    EXPECT_EQ(readOnly.written, 0);
    EXPECT_EQ(readOnly.unwritten, 8);
    EXPECT_TRUE(readOnly.failure.contains(QLatin1String("cannot be made"))) << readOnly.failure.toStdString();
    EXPECT_EQ(EntriesBelow(maildir.Root()), before);

    // Thirty levels: the top ones are made with the shortest names, the deepest cannot be.
    CStoreBuilder b;
    SFolder* folder = &b.Top();
    for (int level = 1; level <= 30; ++level) {
        folder = &folder->AddFolder(QStringLiteral("%1 a folder name of some length").arg(level));
        Mail(*folder, QStringLiteral("Level %1").arg(level));
    }
    ScopedMaildir deep;
    CStoreExporter tooDeep;
    tooDeep.SetWorkFolder(work.path() + QLatin1Char('/'));
    ASSERT_EQ(tooDeep.OpenStoreMemory(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None)), store::StoreError::None);
    for (const store::StoreFolder& f : tooDeep.StoreFolders())
        tooDeep.SetFolderChecked(f.nid, true);
    EXPECT_EQ(tooDeep.Export(0, 1, 0, QString(), 0, 0, QString()), ExportResult::Failed);
    const ExportSummary& summary = tooDeep.LastExportSummary();
    EXPECT_GT(summary.written, 12);
    EXPECT_GT(summary.unwritten, 0);
    EXPECT_EQ(summary.written + summary.unwritten, 30);
    EXPECT_TRUE(summary.failure.contains(QLatin1String("too long"))) << summary.failure.toStdString();
    const QMap<QString, QString> folders = FoldersBySubject(deep.Root(), 1);
    EXPECT_EQ(folders.size(), summary.written);
    for (int level = 2; level <= summary.written; ++level) {
        const QString parent = folders.value(QStringLiteral("Level %1").arg(level - 1));
        const QString own = folders.value(QStringLiteral("Level %1").arg(level));
        EXPECT_TRUE(own.startsWith(parent + QLatin1Char('.')) && own.count(QLatin1Char('.')) == parent.count(QLatin1Char('.')) + 1)
            << own.toStdString();
    }
}

TEST_F(OeExportTest, FixtureStoresMatchTheEmlRoad)
{
    REQUIRE_SHARED_FIXTURES();
    const QDir pst(testsupport::FixturesDir() + QStringLiteral("/pst"));
    int compared = 0;
    for (const QFileInfo& file : pst.entryInfoList({QStringLiteral("*.pst"), QStringLiteral("*.ost")}, QDir::Files)) {
        SCOPED_TRACE(file.fileName().toStdString());
        ScopedMaildir own;
        CStoreExporter e;
        e.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(e.OpenStore(file.filePath()), store::StoreError::None);
        for (const store::StoreFolder& f : e.StoreFolders())
            e.SetFolderChecked(f.nid, true);
        QTemporaryDir emlOut;
        const ExportResult emlResult = e.Export(0, 0, 0, emlOut.path(), 0, 0, QString());
        const QMap<QString, QStringList> eml = EmlRoad(e, emlOut.path());
        // The store's top folder is the parent: the folders go straight below the root.
        EXPECT_EQ(e.Export(0, 1, 0, QString(), 0, 0, QString()), emlResult);
        const QJsonObject python = PythonMaildir(own.Root());
        for (auto it = eml.cbegin(); it != eml.cend(); ++it) {
            const QString dir = MaildirFolder(QString(), it.key());
            QStringList hashes;
            for (const QJsonValue& m : python[dir].toArray()) {
                hashes << m[QLatin1String("sha1")].toString();
                EXPECT_EQ(m[QLatin1String("flags")].toString(), QString());
            }
            hashes.sort();
            EXPECT_EQ(hashes, it.value()) << it.key().toStdString();
            compared += int(hashes.size());
        }
        if (!QStandardPaths::findExecutable(QStringLiteral("doveadm")).isEmpty()) {
            const QMap<QString, Counts> dovecot = DovecotStatus(own.Root());
            for (auto it = eml.cbegin(); it != eml.cend(); ++it) {
                const QString name = DovecotFolder(QString(), it.key());
                const int n = int(it.value().size());
                EXPECT_EQ(dovecot.value(name), (Counts{n, n})) << name.toStdString();
            }
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(OeExportTest, AnotherUsersStoreIsRefusedAndNothingIsWritten)
{
    Open(NamesStore());
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_TRUE(QDir().mkpath(maildir.Root() + QStringLiteral("/new")));
    ASSERT_EQ(::chown(QFile::encodeName(maildir.Root()).constData(), 65534, 65534), 0);
    EXPECT_EQ(exporter.Export(0, 1, 0, QString(), 0, 0, QString()), ExportResult::Failed);
    EXPECT_TRUE(exporter.LastExportSummary().failure.contains(QLatin1String("another user")));
    EXPECT_EQ(exporter.LastExportSummary().written, 0);
    EXPECT_EQ(EntriesBelow(maildir.Root()), QStringList{QStringLiteral("new")});
}

// The disk fills while one large message is stored: it is counted as not stored, the others go on,
// and no part of it is left among the folder's mail.
TEST_F(OeExportTest, AMessageThatDoesNotFitIsCountedAndNeverHalfDelivered)
{
    Open(NamesStore());
    struct FullDiskStore : IOutlookExpressStore {
        CStoreExporter* exporter = nullptr;
        bool OpenNamespace() override { return exporter->OpenOeNamespace(); }
        bool CreateFolderPath(const QList<OeFolderLevel>& path, quint32 parent) override
        {
            return exporter->CreateOeFolderPath(path, parent);
        }
        bool SaveEml(const QString& path) override
        {
            // Only the large message meets the limit; the work files are all written by then.
            if (QFileInfo(path).size() < 50000)
                return exporter->SaveEmlToOe(path);
            testsupport::ScopedFileSizeLimit limit(40000);
            return exporter->SaveEmlToOe(path);
        }
    } full;
    full.exporter = &exporter;
    exporter.SetOutlookExpressStore(&full);
    EXPECT_EQ(exporter.Export(0, 1, 0, QString(), 0, 0, QString()), ExportResult::Failed);
    const ExportSummary& summary = exporter.LastExportSummary();
    EXPECT_EQ(summary.unwritten, 1);
    EXPECT_EQ(summary.written, 7);
    EXPECT_TRUE(summary.failure.contains(QLatin1String("could not be stored"))) << summary.failure.toStdString();
    const QString inbox = maildir.Root() + QStringLiteral("/.Top of Personal Folders.Inbox");
    const QStringList delivered = Entries(inbox + QStringLiteral("/new"));
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_LT(QFileInfo(inbox + QStringLiteral("/new/") + delivered[0]).size(), 50000);
    EXPECT_TRUE(Entries(inbox + QStringLiteral("/tmp")).isEmpty());
    exporter.SetOutlookExpressStore(nullptr);
}
