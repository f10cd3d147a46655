#include "EngineSession.h"

#include "EmlItem.h"
#include "EngineRecords.h"

#include "platform/CopyData.h"

#include <QDir>
#include <QFileInfo>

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

bool IsTopFolderName(const QString& name)
{
    return name.compare(QLatin1String("Top of Personal Folders"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("IPM_SUBTREE"), Qt::CaseInsensitive) == 0;
}

bool EndsWithPst(const QString& name)
{
    return name.endsWith(QLatin1String(".pst"), Qt::CaseInsensitive);
}

} // namespace

CEngineSession::CEngineSession(QString headerFile)
    : m_headerFile(std::move(headerFile))
{
}

CEngineSession::~CEngineSession()
{
    Finish();
}

quint32 CEngineSession::Handle(const QString& senderTitle, quint32 id, const QByteArray& record)
{
    m_reportTo = senderTitle;
    switch (id) {
    case kRecordOpen:
        return Open(record);
    case kRecordFolder:
        return Folder(record);
    case kRecordItem:
        return Item(record);
    case kCopyDataClose:
        return record.isEmpty() ? Close() : 0;
    default:
        return 0;
    }
}

quint32 CEngineSession::Open(const QByteArray& bytes)
{
    const std::optional<OpenRecord> record = ReadOpenRecord(bytes);
    if (!record)
        return 0;
    // A new open ends whatever output came before it.
    Finish();
    m_output = Output::None;
    m_haveFolder = false;
    if (record->destination.isEmpty() && record->storeName.isEmpty()) {
        m_output = Output::Msg;
        return 1;
    }
    const QFileInfo destination(record->destination);
    const QString& name = record->storeName;
    if (!destination.isAbsolute() || !destination.isDir() || name.isEmpty() || name.contains(QLatin1Char('/'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return 0;
    m_destination = QDir(record->destination).absolutePath() + QLatin1Char('/');
    m_storeName = EndsWithPst(name) ? name : name + QLatin1String(".pst");
    if (!StartStore())
        return 0;
    m_output = Output::Pst;
    return 1;
}

bool CEngineSession::StartStore()
{
    const QString stem = m_storeName.chopped(4);
    const QString extension = m_storeName.right(4);
    for (int n = 1; n <= kMaxStoreNumber; ++n) {
        // The first store takes the name as given; a name in use, or a later store, a number.
        const QString fileName = n == 1 ? m_storeName : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (fileName.toUtf8().size() > kMaxFileNameBytes)
            return false;
        const QString path = m_destination + fileName;
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            continue;
        auto store = std::make_unique<CStoreAppender>();
        if (store->Create(path, fileName.chopped(4))) {
            m_store = std::move(store);
            return true;
        }
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return false; // not taken meanwhile: the folder refuses new files
    }
    return false;
}

quint32 CEngineSession::Folder(const QByteArray& bytes)
{
    // Until a folder is taken, items have nowhere to go.
    m_haveFolder = false;
    const std::optional<FolderRecord> record = ReadFolderRecord(bytes);
    if (!record || m_output == Output::None)
        return 0;
    QStringList names = record->path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // The source store's own top folder is this store's top folder; a path naming no folder is it too.
    if (!names.isEmpty() && IsTopFolderName(names.front()))
        names.removeFirst();
    if (names.size() > kMaxFolderDepth)
        return 0;
    if (m_output == Output::Msg)
        return 1; // MSG files are placed by their own paths
    const uint32_t folder = m_store ? m_store->Folder(names, QString::fromLatin1(kContainerClasses[record->type - 1])) : 0;
    if (!folder)
        return 0;
    m_folder = folder;
    m_haveFolder = true;
    return 1;
}

quint32 CEngineSession::Item(const QByteArray& bytes)
{
    const std::optional<ItemRecord> record = ReadItemRecord(bytes);
    if (!record)
        return 0;
    if (m_output == Output::Pst) {
        if (!record->msgPath.isEmpty() || !m_haveFolder || !m_store)
            return 0;
        SMessage message;
        if (!ReadItem(record->itemFolder, m_headerFile, message))
            return 0;
        if (!m_store->AddMessage(m_folder, message))
            return 0;
        Report(kReportSize, SizeReport(m_store->Size()));
        return 1;
    }
    if (m_output == Output::Msg) {
        // MSG files are written by the MSG writer, which this engine does not have yet.
        return 0;
    }
    return 0;
}

quint32 CEngineSession::Close()
{
    const bool finished = Finish();
    m_output = Output::None;
    m_closed = true;
    return finished ? 1 : 0;
}

bool CEngineSession::FinishStore()
{
    if (!m_store)
        return true;
    std::unique_ptr<CStoreAppender> store = std::move(m_store);
    const QString path = store->Path();
    const QString name = store->DisplayName();
    if (!store->Close())
        return false;
    m_finished.append(path);
    const QByteArray report = FileReport(QFileInfo(path).fileName(), name);
    if (!report.isEmpty())
        Report(kReportFile, report);
    return true;
}

bool CEngineSession::Finish()
{
    m_haveFolder = false;
    return FinishStore();
}

void CEngineSession::Report(quint32 id, const QByteArray& report)
{
    if (m_send && !m_reportTo.isEmpty())
        m_send(m_reportTo, id, report);
}

} // namespace engine
