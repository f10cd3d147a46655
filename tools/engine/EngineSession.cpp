#include "EngineSession.h"

#include "EmlItem.h"

#include "export/EngineRecords.h"
#include "platform/CopyData.h"
#include "platform/FileMoves.h"
#include "mail/MimeSupport.h"
#include "store/writer/MsgWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

using namespace storewriter;

namespace engine {
namespace {

/// Folders nested deeper than this are refused; no store comes near it.
constexpr int kMaxFolderDepth = 100;
/// Numbered names tried before a store name is given up.
constexpr int kMaxStoreNumber = 9999;
/// Longest file name the file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

const char* const kContainerClasses[] = {"IPF.Note", "IPF.Task", "IPF.Contact", "IPF.Appointment",
                                         "IPF.StickyNote", "IPF.Journal"};

bool EndsWithPst(const QString& name)
{
    return name.endsWith(QLatin1String(".pst"), Qt::CaseInsensitive);
}

// Texts of a record are names and paths: a broken surrogate in one is refused with the record.
bool ValidTexts(std::initializer_list<const QString*> texts)
{
    for (const QString* t : texts)
        if (!t->isValidUtf16())
            return false;
    return true;
}

// The whole path when it fits the report's field, else the file's name.
QString ReportedFileName(const QString& path)
{
    return path.size() < EngineFileReport::kFileUnits ? path : QFileInfo(path).fileName();
}

} // namespace

CEngineSession::CEngineSession(QString headerFile, QString title)
    : m_headerFile(std::move(headerFile))
    , m_title(std::move(title))
{
    // Ready before the writer's thread first reads a message.
    mime::EnsureReady();
}

CEngineSession::~CEngineSession()
{
    // Only a close finishes a store: one nobody asked to finish is not named.
    Abandon();
}

quint32 CEngineSession::Handle(const QString& senderTitle, quint32 id, const QByteArray& record)
{
    m_reportTo = senderTitle;
    // Whatever comes next, the item in hand is written first: nothing else touches the output
    // meanwhile. An item's own files are taken before that.
    if (id != EngineItemRecord::kId)
        Settle();
    quint32 answer = 0;
    switch (id) {
    case EngineOpenRecord::kId:
        answer = Open(record);
        break;
    case EngineFolderRecord::kId:
        answer = Folder(record);
        break;
    case EngineItemRecord::kId:
        answer = Item(record);
        break;
    case kCopyDataClose:
        answer = record.isEmpty() ? Close() : 0;
        break;
    case kEngineSizeRequest:
        answer = record.isEmpty() ? SizeRequest() : 0;
        break;
    case kEngineAbandon:
        answer = record.isEmpty() ? GiveUp() : 0;
        break;
    default:
        break;
    }
    if (m_earlierItemLost) {
        answer |= kEngineEarlierItemLost;
        m_earlierItemLost = false;
    }
    return answer;
}

void CEngineSession::Settle()
{
    QString error;
    const std::optional<bool> written = m_writer.Wait(&error);
    if (!written)
        return;
    // The store's new size goes out from this thread rather than from the writing one, whose next
    // item would otherwise wait for the frame to take it; and after the answer in hand, so that the
    // frame is not woken twice for one record.
    const qint64 size = std::exchange(m_writtenSize, -1);
    if (*written && size >= 0) {
        SendPendingReports(); // one still waiting goes first: every item has its report
        m_sizeToReport = size;
    }
    if (!*written) {
        m_earlierItemLost = true;
        m_outputBroken = true;
        m_lastError = error;
    }
}

quint32 CEngineSession::Open(const QByteArray& bytes)
{
    EngineOpenRecord record;
    if (!EngineOpenRecord::Read(bytes, record)
        || !ValidTexts({&record.folder, &record.storeName, &record.third, &record.fourth}))
        return 0;
    // A new open ends whatever output came before it.
    Finish();
    m_output = Output::None;
    m_haveFolder = false;
    m_outputBroken = false;
    if (record.folder.isEmpty() && record.storeName.isEmpty()) {
        m_output = Output::Msg;
        return 1;
    }
    const QFileInfo destination(record.folder);
    const QString& name = record.storeName;
    if (!destination.isAbsolute() || !destination.isDir() || name.isEmpty() || name.contains(QLatin1Char('/'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return 0;
    m_destination = QDir(record.folder).absolutePath() + QLatin1Char('/');
    m_storeName = EndsWithPst(name) ? name : name + QLatin1String(".pst");
    if (!StartStore())
        return 0;
    m_output = Output::Pst;
    return 1;
}

QString CEngineSession::FreeStorePath(int n) const
{
    const QString stem = m_storeName.chopped(4);
    const QString extension = m_storeName.right(4);
    for (; n <= kMaxStoreNumber; ++n) {
        // The first store takes the name as given; a name in use, or a later store, a number.
        const QString fileName = n == 1 ? m_storeName : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (fileName.toUtf8().size() > kMaxFileNameBytes)
            return QString();
        const QString path = m_destination + fileName;
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return path;
    }
    return QString();
}

bool CEngineSession::StartStore()
{
    // Written under a name of this run that no reader takes for a store, and named only once it is
    // finished: a store cut short by a failure, or by the engine's end, never stands as one.
    m_finalPath = FreeStorePath(1);
    if (m_finalPath.isEmpty())
        return false;
    const QString unfinished = m_destination + UnfinishedStorePrefix(m_title) + QString::number(++m_unfinishedStores);
    auto store = std::make_unique<CStoreAppender>();
    if (!store->Create(unfinished, QFileInfo(m_finalPath).fileName().chopped(4)))
        return false;
    m_store = std::move(store);
    return true;
}

QString CEngineSession::NameFinishedStore(const QString& unfinished) const
{
    const QByteArray from = QFile::encodeName(unfinished);
    QString path = m_finalPath;
    for (int n = 2; !path.isEmpty() && n <= kMaxStoreNumber; ++n) {
        if (MoveWithoutReplacing(from, QFile::encodeName(path)))
            return path;
        if (errno != EEXIST)
            return QString();
        path = FreeStorePath(n); // its name was taken while it was written
    }
    return QString();
}

quint32 CEngineSession::Folder(const QByteArray& bytes)
{
    // Until a folder is taken, items have nowhere to go.
    m_haveFolder = false;
    EngineFolderRecord record;
    if (!EngineFolderRecord::Read(bytes, record) || !ValidTexts({&record.path}) || record.type < 1 || record.type > 6
        || m_output == Output::None || m_outputBroken)
        return 0;
    QStringList names = record.path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // The source store's own top folder is this store's top folder; a path naming no folder is it too.
    if (!names.isEmpty() && IsEngineTopFolderName(names.front()))
        names.removeFirst();
    if (names.size() > kMaxFolderDepth)
        return 0;
    if (m_output == Output::Msg)
        return 1; // MSG files are placed by their own paths
    const uint32_t folder = m_store ? m_store->Folder(names, QString::fromLatin1(kContainerClasses[record.type - 1])) : 0;
    if (!folder)
        return 0;
    m_folder = folder;
    m_haveFolder = true;
    return 1;
}

bool CEngineSession::ReadItemRecord(const QByteArray& bytes, ItemFiles& files, QString& msgTarget)
{
    EngineItemRecord record;
    if (!EngineItemRecord::Read(bytes, record) || !ValidTexts({&record.itemFolder, &record.msgPath}))
        return false;
    if (m_output == Output::Pst) {
        if (!record.msgPath.isEmpty() || !m_haveFolder || !m_store)
            return false;
    } else if (m_output == Output::Msg) {
        // The exporter has made the target's folder and names the file "<n>.msg"; nothing else is written.
        const QFileInfo target(record.msgPath);
        if (!target.isAbsolute() || !target.fileName().endsWith(QLatin1String(".msg"), Qt::CaseInsensitive)
            || !target.absoluteDir().exists())
            return false;
        msgTarget = target.absoluteFilePath();
    } else {
        return false;
    }
    // The files are taken now, before the answer: the exporter removes them for the next item.
    return ReadItemFiles(record.itemFolder, m_headerFile, files, &m_lastError);
}

quint32 CEngineSession::Item(const QByteArray& bytes)
{
    auto files = std::make_shared<ItemFiles>();
    QString msgTarget;
    const bool read = ReadItemRecord(bytes, *files, msgTarget);
    // The item before is settled once this one is read.
    Settle();
    if (!read || m_outputBroken)
        return 0;
    if (m_output == Output::Pst) {
        // The store's size with the item in it is reported once the item is settled: after the
        // answer to the record that settles it, or before the store's file is reported.
        m_writer.Start([this, files, store = m_store.get(), folder = m_folder](QString* error) {
            SMessage message;
            if (!MessageFromItemFiles(std::move(*files), message, error))
                return false;
            if (!store->AddMessage(folder, message)) {
                *error = store->ErrorString();
                return false;
            }
            m_writtenSize = store->Size();
            return true;
        });
    } else {
        // Its part-file bears this run's title, by which the exporter knows it should the engine die.
        m_writer.Start([files, msgTarget, title = m_title](QString* error) {
            SMessage message;
            return MessageFromItemFiles(std::move(*files), message, error)
                   && WriteMsgFile(msgTarget, message, error, title);
        });
    }
    return kEngineAccepted;
}

quint32 CEngineSession::Close()
{
    const bool finished = Finish();
    m_output = Output::None;
    m_closed = true;
    return finished ? 1 : 0;
}

quint32 CEngineSession::GiveUp()
{
    Abandon();
    m_output = Output::None;
    m_closed = true;
    return kEngineAccepted;
}

void CEngineSession::SendPendingReports()
{
    const qint64 size = std::exchange(m_sizeToReport, -1);
    if (size < 0)
        return;
    QByteArray report;
    EngineSizeReport {size}.Write(report);
    Report(m_reportTo, EngineSizeReport::kId, report);
}

quint32 CEngineSession::SizeRequest()
{
    // Every item taken is settled by now; its size goes out before the answer.
    if (m_output != Output::Pst || !m_store || m_outputBroken)
        return 0;
    if (m_sizeToReport < 0)
        m_sizeToReport = m_store->Size();
    SendPendingReports();
    return kEngineAccepted;
}

bool CEngineSession::FinishStore()
{
    // The last size goes before the file's report.
    SendPendingReports();
    if (!m_store)
        return true;
    std::unique_ptr<CStoreAppender> store = std::move(m_store);
    const QString unfinished = store->Path();
    const QString name = store->DisplayName();
    const bool closed = store->Close();
    const QString path = closed ? NameFinishedStore(unfinished) : QString();
    if (path.isEmpty()) {
        // What could not be finished is removed, and with it the space it held.
        m_lastError = closed ? QStringLiteral("The finished store could not be named %1.").arg(m_finalPath)
                             : store->ErrorString();
        QFile::remove(unfinished);
        return false;
    }
    m_finished.append(path);
    QByteArray report;
    if (EngineFileReport {ReportedFileName(path), name}.Write(report))
        Report(m_reportTo, EngineFileReport::kId, report);
    return true;
}

bool CEngineSession::Finish()
{
    Settle();
    m_haveFolder = false;
    return FinishStore();
}

void CEngineSession::Abandon()
{
    Settle();
    m_haveFolder = false;
    m_sizeToReport = -1;
    if (!m_store)
        return;
    m_store->Discard();
    m_store.reset();
}

void CEngineSession::Report(const QString& to, quint32 id, const QByteArray& report) const
{
    if (m_send && !to.isEmpty())
        m_send(to, id, report);
}

} // namespace engine
