#include "export/OutlookEngineLink.h"

#include "export/EngineRecords.h"
#include "export/WorkFolders.h"
#include "platform/CopyData.h"
#include "platform/Folders.h"
#include "platform/Guid.h"
#include "platform/KeepAlive.h"
#include "store/writer/MsgWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kTitlePrefix = QStringLiteral("<GUID>");
const QString kAddressBookFolder = QStringLiteral("All AddressBook Contacts");

// Status texts and last errors, as the engine's users have always seen them.
const QString kStatusSaving = QStringLiteral("Saving Type: Pst File");
const QString kStatusTrying = QStringLiteral("Trying to connect to outlook Services");
const QString kStatusNoService = QStringLiteral("Can not comunicate with outlook service");
const QString kStatusConnected = QStringLiteral("Connected to outlook service");
const QString kStatusCommunicating = QStringLiteral("Communicating with outlook service ");
const QString kErrorNoEngineFile = QStringLiteral("Unable to open outlook engne");
const QString kErrorNoService = QStringLiteral("Can not comunicate with service");
const QString kErrorTextTooLong = QStringLiteral("A text is too long for the engine's record");

constexpr int kFirstWaitMs = 500;
constexpr int kRetryWaitMs = 1000;
constexpr int kRetries = 3;

// The receiver the engine reports to, and its title (the engine's "wParam window").
CCopyDataReceiver* ReportReceiver()
{
    return MainCopyDataReceiver();
}

QString ReportTitle()
{
    CCopyDataReceiver* receiver = ReportReceiver();
    return receiver ? receiver->Title() : QString();
}

// Removes the stores that the engine titled `title` left unfinished in `folder`.
void RemoveUnfinishedStores(const QString& folder, const QString& title)
{
    const QString prefix = UnfinishedStorePrefix(title);
    const QDir dir(folder);
    const QStringList names = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.startsWith(prefix))
            QFile::remove(dir.filePath(name));
}

// Removes what the engine titled `title` left of the MSG file it was writing to `target`: the
// files in the target's folder named with that run's part-file mark for that target. Only regular
// files go, never a link, nor anything else standing there.
void RemoveMsgPartFiles(const QString& target, const QString& title)
{
    const QByteArray prefix = storewriter::MsgPartFilePrefix(target, title);
    const int folder = ::open(QFile::encodeName(QFileInfo(target).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR* entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return;
    }
    QList<QByteArray> parts;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (storewriter::IsMsgPartFileName(name, prefix))
            parts.append(name);
    }
    for (const QByteArray& name : std::as_const(parts)) {
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(folder, name.constData(), 0);
    }
    ::closedir(entries);
}

} // namespace

COutlookEngineLink::COutlookEngineLink()
    : m_sleep([](int ms) { CKeepAlive::Sleep(ms); })
    , m_launch([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    })
{
}

void COutlookEngineLink::Status(QWidget* window, const QString& text) const
{
    if (!window)
        return;
    CEngineStatusEvent event(text);
    QCoreApplication::sendEvent(window, &event);
}

bool COutlookEngineLink::Start(const QString& folder, const QString& storeName, const QString& arg3,
                               const QString& arg4, const QString& arg5, const QString& arg6, QWidget* statusWindow,
                               quint8 flag)
{
    Q_UNUSED(arg5);
    Q_UNUSED(arg6);
    const QString engineFile =
        WithTrailingSeparator(m_engineFolder.isEmpty() ? GetModuleFolder() : m_engineFolder) + QLatin1String(kEngineFileName);
    // An answer still owed by an engine before is read first, where it can be.
    SettlePostedItem();
    m_windowTitle = kTitlePrefix + NewGuidString();
    m_storeFolder = storeName.isEmpty() ? QString() : folder;
    m_msgTargets.clear();
    m_channel.Close();
    // Until it answers, nothing of this run can be reached.
    m_gone = true;
    if (!QFileInfo::exists(engineFile)) {
        SetLastError(kErrorNoEngineFile);
        return false;
    }
    const EngineOpenRecord open{folder, storeName, arg3, arg4, flag};
    QByteArray record;
    if (!open.Write(record)) {
        SetLastError(kErrorTextTooLong);
        return false;
    }
    Status(statusWindow, kStatusSaving);
    m_launch(engineFile, QStringList{m_windowTitle});
    m_sleep(kFirstWaitMs);
    Status(statusWindow, kStatusTrying);
    if (!FindEngineWindow(m_windowTitle)) {
        Status(statusWindow, kStatusNoService);
        SetLastError(kErrorNoService);
        return false;
    }
    m_gone = false;
    Status(statusWindow, kStatusConnected);
    Status(statusWindow, kStatusCommunicating);
    return SendRecord(m_windowTitle, EngineOpenRecord::kId, record, m_lastError);
}

bool COutlookEngineLink::FindEngineWindow(const QString& title)
{
    if (CopyDataReceiverExists(title))
        return true;
    for (int i = 0; i < kRetries; ++i) {
        m_sleep(kRetryWaitMs);
        if (CopyDataReceiverExists(title))
            return true;
    }
    return false;
}

bool COutlookEngineLink::SendRecord(const QString& title, quint32 id, const QByteArray& record, QString& lastError)
{
    SettlePostedItem();
    // An engine once lost stays lost: no more searching, and its seconds of retries, per record.
    if (m_gone) {
        lastError = kErrorNoService;
        return false;
    }
    // The connection kept to the engine (or a new one) is the first look for it; only when nobody
    // listens is it searched for, with its retries, and the record sent once it is found. A record
    // that reached the engine is never sent twice.
    quint32 answer = 0;
    bool connected = false;
    bool sent = m_channel.Send(title, ReportTitle(), id, record, answer, ReportReceiver(), m_answerTimeoutMs, &connected);
    if (!sent && !connected && FindEngineWindow(title))
        sent = m_channel.Send(title, ReportTitle(), id, record, answer, ReportReceiver(), m_answerTimeoutMs);
    if (!sent) {
        NoteEngineLost();
        lastError = kErrorNoService;
        return false;
    }
    return NoteAnswer(answer);
}

void COutlookEngineLink::NoteEngineLost()
{
    m_gone = true;
    m_lastError = kErrorNoService;
    for (const QString& target : std::as_const(m_msgTargets))
        RemoveMsgPartFiles(target, m_windowTitle);
    m_msgTargets.clear();
}

bool COutlookEngineLink::NoteAnswer(quint32 answer)
{
    if (answer & kEngineEarlierItemLost)
        ++m_lostItems;
    return EngineTookRecord(answer);
}

void COutlookEngineLink::SettlePostedItem()
{
    if (!std::exchange(m_itemPosted, false))
        return;
    quint32 answer = 0;
    if (m_channel.TakeAnswer(answer, ReportReceiver(), m_answerTimeoutMs)) {
        m_postedItemTaken = NoteAnswer(answer);
        return;
    }
    // Without its answer the item may or may not have been taken: it counts as not, and an engine
    // that does not answer is gone.
    m_postedItemTaken = false;
    NoteEngineLost();
}

int COutlookEngineLink::TakeLostItems()
{
    return std::exchange(m_lostItems, 0);
}

bool COutlookEngineLink::SendFolder(const QString& folderPath, int folderType)
{
    const QString path = folderPath.startsWith(kAddressBookFolder) ? kAddressBookFolder + QLatin1Char('\\') : folderPath;
    const EngineFolderRecord folder{path, quint32(folderType)};
    QByteArray record;
    if (!folder.Write(record)) {
        SetLastError(kErrorTextTooLong);
        return false;
    }
    return SendRecord(m_windowTitle, EngineFolderRecord::kId, record, m_lastError);
}

bool COutlookEngineLink::SendItem(const QString& folder, const QString& msgTarget)
{
    const EngineItemRecord item{folder, msgTarget};
    QByteArray record;
    if (!item.Write(record)) {
        SetLastError(kErrorTextTooLong);
        return false;
    }
    return SendRecord(m_windowTitle, EngineItemRecord::kId, record, m_lastError);
}

bool COutlookEngineLink::PostItem(const QString& folder, const QString& msgTarget)
{
    SettlePostedItem();
    m_postedItemTaken = true;
    const EngineItemRecord item{folder, msgTarget};
    QByteArray record;
    if (!item.Write(record)) {
        SetLastError(kErrorTextTooLong);
        return false;
    }
    if (m_gone) {
        m_lastError = kErrorNoService;
        return false;
    }
    // Found as SendRecord finds it; once out, the record's answer is owed.
    bool connected = false;
    bool posted = m_channel.Post(m_windowTitle, ReportTitle(), EngineItemRecord::kId, record, m_answerTimeoutMs,
                                 &connected);
    if (!posted && !connected && FindEngineWindow(m_windowTitle))
        posted = m_channel.Post(m_windowTitle, ReportTitle(), EngineItemRecord::kId, record, m_answerTimeoutMs);
    if (!msgTarget.isEmpty()) {
        // Once this item's answer is had, the engine has settled the one before it.
        if (m_msgTargets.size() > 1)
            m_msgTargets.removeFirst();
        m_msgTargets.append(msgTarget);
    }
    if (!posted) {
        NoteEngineLost();
        return false;
    }
    m_itemPosted = true;
    return true;
}

bool COutlookEngineLink::TakeItemAnswer()
{
    SettlePostedItem();
    return std::exchange(m_postedItemTaken, true);
}

bool COutlookEngineLink::ReportStoreSize()
{
    return SendRecord(m_windowTitle, kEngineSizeRequest, QByteArray(), m_lastError);
}

QString COutlookEngineLink::ItemHeaderFolder()
{
    return GetEngineTempFolder(m_windowTitle);
}

bool COutlookEngineLink::Close()
{
    SettlePostedItem();
    if (m_windowTitle.isEmpty())
        return true;
    const bool finished = EndEngine(kCopyDataClose);
    // An engine that died, or never answered the close, cannot remove the store it was writing.
    ForgetEngine(!finished);
    return finished;
}

void COutlookEngineLink::Abandon()
{
    SettlePostedItem();
    if (m_windowTitle.isEmpty())
        return;
    EndEngine(kEngineAbandon);
    ForgetEngine(true);
}

void COutlookEngineLink::ForgetEngine(bool removeStore)
{
    // Nobody reads this run's item header files any more.
    DeleteFolderTree(GetEngineTempFolder(m_windowTitle, false));
    if (removeStore && !m_storeFolder.isEmpty())
        RemoveUnfinishedStores(m_storeFolder, m_windowTitle);
    m_storeFolder.clear();
}

bool COutlookEngineLink::EndEngine(quint32 id)
{
    // An engine already lost or closed gets one look, without the retries.
    const bool found = m_gone ? CopyDataReceiverExists(m_windowTitle) : FindEngineWindow(m_windowTitle);
    quint32 answer = 0;
    const bool sent = found && m_channel.Send(m_windowTitle, ReportTitle(), id, QByteArray(), answer,
                                              ReportReceiver(), m_answerTimeoutMs);
    m_channel.Close();
    if (!sent)
        NoteEngineLost();
    // Answered, the engine has settled every item it took.
    m_gone = true;
    m_msgTargets.clear();
    return sent && NoteAnswer(answer);
}
