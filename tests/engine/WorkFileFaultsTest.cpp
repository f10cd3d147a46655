// The files an export writes on its way to the output (spilled values, bodies, attachments, the
// composed message, the engine's item files) meeting a full work folder, a file-size limit or a
// work folder made read-only, on every road: an item counted as written is what an export without
// the fault writes, every item is counted, nothing cut short stands under a final name, the export
// fails naming every item it lost with the system's reason, and a lost item keeps its number.
#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "mail/MessageReading.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedMaildir.h"
#include "support/ScopedReadOnlyFolder.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedSmallDisk.h"
#include "support/ScopedTempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;

namespace {

constexpr int kItems = 8;

/// Mail of every shape the exporter spills, copies and composes through the work folder: a large
/// attachment, a long text body, an attached message with an attachment, an RTF body, an HTML body
/// and a contact, between small mails.
QString FaultStore(const QTemporaryDir& dir)
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    Mail(inbox, QStringLiteral("first")).body = QStringLiteral("a small body");
    SMessage& large = Mail(inbox, QStringLiteral("large attachment"));
    large.body = QStringLiteral("see attached");
    large.attachments.append({QStringLiteral("large.bin"), Binary(1600 * 1024, 1), QStringLiteral("application/octet-stream"),
                              QString(), nullptr});
    QString text;
    for (int line = 0; text.size() < 300 * 1024; ++line)
        text += QStringLiteral("line %1 of a long text body that goes on and on\r\n").arg(line);
    Mail(inbox, QStringLiteral("long text")).body = text;
    Mail(inbox, QStringLiteral("html")).html = QStringLiteral("<html><body><p>Hello &amp; welcome</p></body></html>");
    SMessage& outer = Mail(inbox, QStringLiteral("forwarded"));
    outer.body = QStringLiteral("see the attached message");
    auto inner = std::make_shared<SMessage>();
    inner->subject = QStringLiteral("inner");
    inner->senderName = QStringLiteral("Carl");
    inner->senderEmail = QStringLiteral("carl@example.org");
    inner->deliveryTime = kWhen;
    inner->body = QStringLiteral("inner body");
    inner->attachments.append({QStringLiteral("inner.bin"), Binary(200 * 1024, 2), QStringLiteral("application/octet-stream"),
                               QString(), nullptr});
    outer.attachments.append({QStringLiteral("inner"), QByteArray(), QString(), QString(), inner});
    Mail(inbox, QStringLiteral("rich")).rtf = QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Rich body\\par}");
    Mail(inbox, QStringLiteral("last")).body = QStringLiteral("the last one");
    SMessage& contact = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact")).AddMessage();
    contact.messageClass = QStringLiteral("IPM.Contact");
    contact.subject = QStringLiteral("Erin Example");
    contact.deliveryTime = kWhen;
    contact.props = {{0x3A06, SValue::String(QStringLiteral("Erin"))}, {0x3A11, SValue::String(QStringLiteral("Example"))}};
    const QString path = dir.filePath(QStringLiteral("faults.pst"));
    EXPECT_TRUE(b.Write(path, EStoreLayout::Unicode64, EStoreEncoding::None));
    return path;
}

const QStringList kSubjects{QStringLiteral("first"), QStringLiteral("large attachment"), QStringLiteral("long text"),
                            QStringLiteral("html"), QStringLiteral("forwarded"), QStringLiteral("rich"),
                            QStringLiteral("last"), QStringLiteral("Erin Example")};

/// A message's bytes with what is drawn anew for every composition made alike: each multipart
/// boundary renamed by its order of appearance, and an attached message kept in base64 replaced by
/// the digest of its own such form.
QByteArray Normalised(const QByteArray& data)
{
    static const QRegularExpression base64(QStringLiteral("(?:^[A-Za-z0-9+/=]{4,}\\r?\\n)+"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression boundary(QStringLiteral("boundary=\"?([^\";\\r\\n]+)\"?"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromLatin1(data);
    QString out;
    qsizetype at = 0;
    for (auto it = base64.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QByteArray decoded = QByteArray::fromBase64(m.captured().toLatin1());
        out += boundary.match(QString::fromLatin1(decoded)).hasMatch()
                   ? QStringLiteral("ATTACHED-%1\n")
                         .arg(QString::fromLatin1(QCryptographicHash::hash(Normalised(decoded), QCryptographicHash::Sha1).toHex()))
                   : m.captured();
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    QStringList seen;
    for (auto it = boundary.globalMatch(out); it.hasNext();) {
        const QString b = it.next().captured(1);
        if (!seen.contains(b))
            seen << b;
    }
    for (int i = 0; i < seen.size(); ++i)
        out.replace(seen[i], QStringLiteral("BOUNDARY-%1").arg(i));
    return out.toLatin1();
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        out << it.next();
    out.sort();
    return out;
}

enum class Road { Eml, Maildir, Msg, Pst };
enum class Fault { None, SmallDisk, SizeLimit, ReadOnly, ReadOnlyOnceEngineListens };

/// The subjects the lines of the lost items name, in quotes at their start.
QStringList LostSubjects(const ExportSummary& summary)
{
    QStringList subjects;
    for (const QString& line : summary.lost.Lines())
        if (line.startsWith(u'"'))
            subjects << line.mid(1, line.indexOf(QLatin1String("\": ")) - 1);
    return subjects;
}

/// How many items the lines of the lost items name: one a line that names an item, the number a
/// line of several begins with.
qint64 ItemsNamed(const ExportSummary& summary)
{
    qint64 items = summary.lost.Unlisted();
    for (const QString& line : summary.lost.Lines())
        items += line.startsWith(u'"') ? 1 : line.section(QLatin1Char(' '), 0, 0).toLongLong();
    return items;
}

/// A file as it stands: its bytes and which file it is.
struct StandingFile {
    QByteArray bytes;
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const StandingFile&) const = default;
};

StandingFile Standing(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {FileBytes(path), st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

/// One export of the fault store by one road, its work folder meeting one fault.
class FaultRun
{
public:
    FaultRun(const QString& store, Road road)
        : m_road(road)
    {
        m_exporter.SetWorkFolder(m_work.path() + QLatin1Char('/'));
        m_exporter.SetSourceStorePath(store);
        EXPECT_EQ(m_exporter.OpenStore(store), store::StoreError::None);
        for (const store::StoreFolder& f : m_exporter.StoreFolders())
            m_exporter.SetFolderChecked(f.nid, true);
        m_exporter.EngineLink().SetEngineFolder(testsupport::BinDir());
        m_exporter.EngineLink().SetLauncher(
            [this, start = testsupport::PatientEngineStart()](const QString& program, const QStringList& arguments) {
                const bool started = start(program, arguments);
                if (m_onEngineListening)
                    m_onEngineListening();
                return started;
            });
        EXPECT_TRUE(m_frame.Listen(QStringLiteral("frame ") + QUuid::createUuid().toString(),
                                   [this](const QString&, quint32 id, const QByteArray& r) {
                                       ApplyEngineReport(id, r, &m_exporter, m_files, m_names);
                                       return 1u;
                                   }));
        SetMainCopyDataReceiver(&m_frame);
        m_previousBoxes = SetMessageBoxes(&m_boxes);
    }
    ~FaultRun()
    {
        SetMainCopyDataReceiver(nullptr);
        SetMessageBoxes(m_previousBoxes);
        MakeWritable();
    }

    /// Runs the export with `fault` on its work folder (`size`: of the small disk, or of the file-size
    /// limit in KB); nullopt when the fault cannot be had here.
    std::optional<ExportResult> Export(Fault fault, const char* size = nullptr)
    {
        const bool readOnly = fault == Fault::ReadOnly || fault == Fault::ReadOnlyOnceEngineListens;
        std::optional<testsupport::ScopedSmallDisk> disk;
        if (fault == Fault::SmallDisk || (readOnly && ::geteuid() == 0)) {
            disk.emplace(m_work.path(), size);
            if (!disk->IsSet())
                return std::nullopt;
        }
        // Made read-only once two messages have been read, whatever road they take.
        struct ReadOnlyOnThird : IExportStatus {
            std::function<void()> makeReadOnly;
            int subjects = 0;
            void SetSubjectText(const QString&) override
            {
                if (++subjects == 3 && makeReadOnly)
                    makeReadOnly();
            }
        } status;
        const auto makeReadOnly = [&] { EXPECT_TRUE(disk ? disk->MakeReadOnly() : MakeReadOnly()); };
        if (fault == Fault::ReadOnly)
            status.makeReadOnly = makeReadOnly;
        // Before any item, once the export has its work folders and the engine has begun its output.
        if (fault == Fault::ReadOnlyOnceEngineListens)
            m_onEngineListening = makeReadOnly;
        m_exporter.SetExportStatus(&status);
        std::optional<testsupport::ScopedFileSizeLimit> limit;
        if (fault == Fault::SizeLimit)
            limit.emplace(rlim_t(std::atoi(size)) * 1024);
        const QString dest = m_dest.path() + QLatin1Char('/');
        ExportResult result = ExportResult::Failed;
        switch (m_road) {
        case Road::Eml: result = m_exporter.Export(0, 0, 0, dest, 0, 0, QString()); break;
        case Road::Maildir: result = m_exporter.Export(0, 1, 0, QString(), 0, 0, QString()); break;
        case Road::Msg: result = m_exporter.Export(1, 0, 0, dest, 0, 0, QString()); break;
        case Road::Pst: result = m_exporter.Export(1, 1, 0, dest, 0, 0, QString()); break;
        }
        limit.reset();
        m_onEngineListening = nullptr;
        m_exporter.SetExportStatus(nullptr);
        if (m_road == Road::Msg || m_road == Road::Pst)
            EXPECT_TRUE(testsupport::EngineEnded(m_exporter.EngineLink().WindowTitle()));
        return result;
    }

    const ExportSummary& Summary() const { return m_exporter.LastExportSummary(); }
    QString Destination() const { return m_dest.path(); }
    QString WorkFolder() const { return m_work.path(); }

    /// The numbered files of the EML and MSG roads, by their path below the destination.
    QMap<QString, StandingFile> Numbered() const
    {
        QMap<QString, StandingFile> out;
        for (const QString& file : FilesBelow(m_dest.path()))
            if (!QFileInfo(file).fileName().startsWith(QLatin1Char('.')))
                out.insert(QDir(m_dest.path()).relativeFilePath(file), Standing(file));
        return out;
    }

    /// Every message the export left, in a form alike for alike messages; `stray` gets the files
    /// that stand where no finished message should.
    QList<QByteArray> Messages(QStringList& stray) const
    {
        QList<QByteArray> out;
        if (m_road == Road::Maildir) {
            for (const QString& file : FilesBelow(m_maildir.Root())) {
                const QString folder = QFileInfo(file).dir().dirName();
                if (folder == QLatin1String("new") || folder == QLatin1String("cur"))
                    out << Normalised(FileBytes(file));
                else if (folder == QLatin1String("tmp"))
                    stray << file;
            }
            return out;
        }
        const QString suffix = m_road == Road::Eml ? QStringLiteral(".eml") : m_road == Road::Msg ? QStringLiteral(".msg")
                                                                                                    : QStringLiteral(".pst");
        for (const QString& file : FilesBelow(m_dest.path())) {
            if (!file.endsWith(suffix, Qt::CaseInsensitive) || QFileInfo(file).fileName().startsWith(QLatin1Char('.'))) {
                stray << file;
                continue;
            }
            if (m_road != Road::Pst) {
                out << Normalised(FileBytes(file));
                continue;
            }
            // A store is read back by the project's reader: each of its messages as an EML file.
            QTemporaryDir back;
            CStoreExporter reader;
            EXPECT_EQ(reader.OpenStore(file), store::StoreError::None);
            for (const store::StoreFolder& f : reader.StoreFolders())
                reader.SetFolderChecked(f.nid, true);
            EXPECT_EQ(reader.Export(0, 0, 0, back.path() + QLatin1Char('/'), 0, 0, QString()), ExportResult::Done);
            for (const QString& eml : FilesBelow(back.path()))
                out << Normalised(FileBytes(eml));
        }
        return out;
    }

private:
    // Without a file system of its own, the folders of the work folder are closed by their modes.
    bool MakeReadOnly()
    {
        bool all = ::chmod(QFile::encodeName(m_work.path()).constData(), 0555) == 0;
        for (QDirIterator it(m_work.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
            all = ::chmod(QFile::encodeName(it.next()).constData(), 0555) == 0 && all;
        return all;
    }
    void MakeWritable()
    {
        ::chmod(QFile::encodeName(m_work.path()).constData(), 0755);
        for (QDirIterator it(m_work.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
            ::chmod(QFile::encodeName(it.next()).constData(), 0755);
    }

    Road m_road;
    testsupport::ScopedRuntimeDir m_runtime;
    testsupport::ScopedTempDir m_temp;
    testsupport::ScopedMaildir m_maildir;
    QTemporaryDir m_work, m_dest;
    CStoreExporter m_exporter;
    CCopyDataReceiver m_frame;
    QStringList m_files, m_names;
    CScriptedMessageBoxes m_boxes;
    IMessageBoxes* m_previousBoxes = nullptr;
    std::function<void()> m_onEngineListening;
};

/// The subject of every file of an export without a fault, by its path below the destination;
/// the EML road's files are read, and the MSG road numbers its files alike.
QMap<QString, QString> SubjectsByNumber(const QString& store)
{
    FaultRun run(store, Road::Eml);
    EXPECT_EQ(run.Export(Fault::None), ExportResult::Done);
    QMap<QString, QString> subjects;
    for (const QString& path : run.Numbered().keys()) {
        EmlSummary s;
        ReadEmlSummary(run.Destination() + QLatin1Char('/') + path, s);
        subjects.insert(path, s.Subject);
    }
    EXPECT_EQ(subjects.size(), kItems);
    return subjects;
}

QString MsgPath(const QString& emlPath)
{
    return emlPath.chopped(4) + QLatin1String(".msg");
}

} // namespace

TEST(WorkFileFaults, AnItemCutOnItsWayIsNeverCountedAsWrittenOnAnyRoad)
{
    QTemporaryDir dir;
    const QString store = FaultStore(dir);
    const struct {
        const char* name;
        Fault fault;
        const char* size;
        int error; // the system's reason the failure gives
    } cases[] = {
        // The large attachment's spilled value fits in none, its file in the second, its message in none.
        {"work folder of 512 KB", Fault::SmallDisk, "512k", ENOSPC},
        {"work folder of 2 MB", Fault::SmallDisk, "2m", ENOSPC},
        {"work folder of 3.5 MB", Fault::SmallDisk, "3584k", ENOSPC},
        {"file-size limit of 2,000 KB", Fault::SizeLimit, "2000", EFBIG},
        {"work folder made read-only", Fault::ReadOnly, "64m", ::geteuid() == 0 ? EROFS : EACCES},
    };
    const struct {
        const char* name;
        Road road;
    } roads[] = {{"EML", Road::Eml}, {"Maildir", Road::Maildir}, {"MSG", Road::Msg}, {"PST", Road::Pst}};
    const QMap<QString, QString> subjects = SubjectsByNumber(store);
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        const bool numbered = r.road == Road::Eml || r.road == Road::Msg;
        QList<QByteArray> clean;
        QMap<QString, StandingFile> cleanNumbered;
        {
            FaultRun run(store, r.road);
            ASSERT_EQ(run.Export(Fault::None), ExportResult::Done) << run.Summary().failure.toStdString();
            ASSERT_EQ(run.Summary().written, kItems);
            QStringList stray;
            clean = run.Messages(stray);
            ASSERT_EQ(clean.size(), kItems);
            EXPECT_TRUE(stray.isEmpty()) << stray.join(QLatin1Char(' ')).toStdString();
            if (numbered)
                cleanNumbered = run.Numbered();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            FaultRun run(store, r.road);
            const std::optional<ExportResult> result = run.Export(c.fault, c.size);
            if (!result)
                continue; // no file system can be mounted here
            const ExportSummary& summary = run.Summary();
            const std::string counts = std::to_string(summary.written) + "/" + std::to_string(summary.damaged) + "/"
                                       + std::to_string(summary.unwritten) + " " + summary.failure.toStdString();
            EXPECT_EQ(*result, ExportResult::Failed) << counts;
            EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, kItems) << counts;
            EXPECT_GT(summary.unwritten, 0) << counts;
            EXPECT_TRUE(summary.failure.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << counts;
            EXPECT_TRUE(std::any_of(kSubjects.begin(), kSubjects.end(),
                                    [&](const QString& s) { return summary.failure.contains(u'"' + s + u'"'); }))
                << counts;
            // Every item lost is named, each with its reason, or counted with the folder the export
            // did not finish.
            const QStringList lost = LostSubjects(summary);
            EXPECT_FALSE(lost.isEmpty()) << counts;
            for (const QString& subject : lost)
                EXPECT_TRUE(kSubjects.contains(subject)) << subject.toStdString();
            EXPECT_EQ(ItemsNamed(summary), summary.Lost()) << summary.lost.Text().toStdString();
            EXPECT_TRUE(std::all_of(summary.lost.Lines().begin(), summary.lost.Lines().end(), [&](const QString& line) {
                return !line.startsWith(u'"') || line.contains(QString::fromLocal8Bit(std::strerror(c.error)))
                       || line.contains(QLatin1String("the engine"));
            })) << summary.lost.Text().toStdString();
            // File N is the folder's N-th item, whatever was lost before it.
            if (numbered) {
                const QMap<QString, StandingFile> files = run.Numbered();
                for (auto it = subjects.begin(); it != subjects.end(); ++it) {
                    const QString path = r.road == Road::Msg ? MsgPath(it.key()) : it.key();
                    SCOPED_TRACE(path.toStdString());
                    if (files.contains(path))
                        EXPECT_TRUE(Normalised(files[path].bytes) == Normalised(cleanNumbered[path].bytes))
                            << "another item's message under its number";
                    if (lost.contains(it.value()))
                        EXPECT_FALSE(files.contains(path)) << "a lost item's number holds a message";
                }
            }
            // What was counted as written is there, each message as the export without the fault wrote it.
            QStringList stray;
            const QList<QByteArray> written = run.Messages(stray);
            EXPECT_TRUE(stray.isEmpty()) << stray.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(written.size(), summary.written) << counts;
            QList<QByteArray> left = clean;
            for (const QByteArray& message : written)
                EXPECT_TRUE(left.removeOne(message)) << "a message unlike any of the export without the fault: "
                                                     << message.left(400).toStdString();
        }
    }
}

// A store exported again into the folder that holds its earlier export, meeting a fault that loses
// some items: a lost item keeps its number, so the earlier file under it stands untouched, and
// every file written anew is the whole file of its own item.
TEST(WorkFileFaults, ALostItemKeepsItsNumberAndTheEarlierFileUnderIt)
{
    QTemporaryDir dir;
    const QString store = FaultStore(dir);
    const QMap<QString, QString> subjects = SubjectsByNumber(store);
    const struct {
        const char* name;
        Fault fault;
        const char* size;
    } cases[] = {
        {"work folder of 512 KB", Fault::SmallDisk, "512k"}, // three items lost, one after another
        {"work folder of 2 MB", Fault::SmallDisk, "2m"},
        {"work folder of 3.5 MB", Fault::SmallDisk, "3584k"},
        {"file-size limit of 2,000 KB", Fault::SizeLimit, "2000"},
    };
    const struct {
        const char* name;
        Road road;
    } roads[] = {{"EML", Road::Eml}, {"MSG", Road::Msg}};
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            FaultRun run(store, r.road);
            ASSERT_EQ(run.Export(Fault::None), ExportResult::Done) << run.Summary().failure.toStdString();
            const QMap<QString, StandingFile> before = run.Numbered();
            ASSERT_EQ(before.size(), kItems);
            const std::optional<ExportResult> result = run.Export(c.fault, c.size);
            if (!result)
                continue; // no file system can be mounted here
            const ExportSummary& summary = run.Summary();
            EXPECT_EQ(*result, ExportResult::Failed);
            const QStringList lost = LostSubjects(summary);
            EXPECT_FALSE(lost.isEmpty()) << summary.lost.Text().toStdString();
            EXPECT_EQ(ItemsNamed(summary), summary.Lost()) << summary.lost.Text().toStdString();

            const QMap<QString, StandingFile> after = run.Numbered();
            EXPECT_EQ(after.keys(), before.keys());
            int rewritten = 0;
            for (auto it = subjects.begin(); it != subjects.end(); ++it) {
                const QString path = r.road == Road::Msg ? MsgPath(it.key()) : it.key();
                SCOPED_TRACE(path.toStdString() + " " + it.value().toStdString());
                const StandingFile& was = before[path];
                const StandingFile& is = after[path];
                if (is == was) {
                    // Untouched: its item was lost (or, once an engine road stopped, never reached).
                    EXPECT_TRUE(lost.contains(it.value()) || summary.lost.Text().contains(QLatin1String("export ended")));
                    continue;
                }
                ++rewritten;
                EXPECT_FALSE(lost.contains(it.value())) << "a lost item's number took another file";
                EXPECT_NE(is.inode, was.inode);
                EXPECT_TRUE(Normalised(is.bytes) == Normalised(was.bytes)) << "not the whole file of its own item";
            }
            EXPECT_EQ(rewritten, summary.written);
        }
    }
}

// A PST export that fails before its first item, whether before its engine was started or once
// the engine had begun the store, leaves no store under the store's name, nor a hidden one.
TEST(WorkFileFaults, APstExportThatWroteNothingLeavesNoStore)
{
    QTemporaryDir dir;
    const QString store = FaultStore(dir);
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"work folder read-only from the start", Fault::None},
        {"work folder made read-only once the engine listens", Fault::ReadOnlyOnceEngineListens},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultRun run(store, Road::Pst);
        std::optional<ExportResult> result;
        if (c.fault == Fault::None) {
            // Its own work folder cannot be made in it.
            testsupport::ScopedReadOnlyFolder readOnly(run.WorkFolder());
            if (!readOnly.IsSet())
                continue;
            result = run.Export(Fault::None);
        } else {
            result = run.Export(c.fault, "64m");
        }
        if (!result)
            continue; // no file system can be mounted here
        const ExportSummary& summary = run.Summary();
        EXPECT_EQ(*result, ExportResult::Failed);
        EXPECT_EQ(summary.written, 0);
        EXPECT_EQ(summary.unwritten, kItems) << summary.lost.Text().toStdString();
        EXPECT_EQ(FilesBelow(run.Destination()), QStringList());
    }
}
