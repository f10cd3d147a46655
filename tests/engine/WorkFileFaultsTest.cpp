// The files an export writes on its way to the output (spilled values, bodies, attachments, the
// composed message, the engine's item files) meeting a full work folder, a file-size limit or a
// work folder made read-only, on every road: an item counted as written is what an export without
// the fault writes, every item is counted, nothing cut short stands under a final name, and the
// export fails naming the item and the system's reason.
#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedMaildir.h"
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
enum class Fault { None, SmallDisk, SizeLimit, ReadOnly };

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
        m_exporter.EngineLink().SetLauncher(testsupport::PatientEngineStart());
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
        std::optional<testsupport::ScopedSmallDisk> disk;
        if (fault == Fault::SmallDisk || (fault == Fault::ReadOnly && ::geteuid() == 0)) {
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
        if (fault == Fault::ReadOnly)
            status.makeReadOnly = [&] { EXPECT_TRUE(disk ? disk->MakeReadOnly() : MakeReadOnly()); };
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
        m_exporter.SetExportStatus(nullptr);
        if (m_road == Road::Msg || m_road == Road::Pst)
            EXPECT_TRUE(testsupport::EngineEnded(m_exporter.EngineLink().WindowTitle()));
        return result;
    }

    const ExportSummary& Summary() const { return m_exporter.LastExportSummary(); }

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
};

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
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        QList<QByteArray> clean;
        {
            FaultRun run(store, r.road);
            ASSERT_EQ(run.Export(Fault::None), ExportResult::Done) << run.Summary().failure.toStdString();
            ASSERT_EQ(run.Summary().written, kItems);
            QStringList stray;
            clean = run.Messages(stray);
            ASSERT_EQ(clean.size(), kItems);
            EXPECT_TRUE(stray.isEmpty()) << stray.join(QLatin1Char(' ')).toStdString();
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
