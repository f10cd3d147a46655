// Outlook Express store output: each exported folder's path found or made in the user's mail store,
// and each item's EML file stored there as a new unread message.
#include "export/StoreExporter.h"

#include "platform/MailboxName.h"

#include <QFile>

namespace {

// Files go into the store in pieces of this size.
constexpr qint64 kCopyChunk = 512;

// The user's mail store, written through the exporter's own members.
class CMailStoreOutput final : public IOutlookExpressStore
{
public:
    // Forwards each call to the exporter, so OeStore can hand out this wrapper when no other store
    // was set.
    explicit CMailStoreOutput(CStoreExporter& exporter) : m_exporter(exporter) {}
    bool OpenNamespace() override { return m_exporter.OpenOeNamespace(); }
    bool CreateFolderPath(const QList<OeFolderLevel>& path, quint32 parentId) override
    {
        return m_exporter.CreateOeFolderPath(path, parentId);
    }
    bool SaveEml(const QString& emlPath) override { return m_exporter.SaveEmlToOe(emlPath); }

private:
    CStoreExporter& m_exporter;
};

} // namespace

// Counts backslashes after the first character, so the last name counts only when the path ends in
// one. "Inbox\Sub\" gives 2 and "Inbox\Sub" gives 1. A path starting with a backslash gives 0,
// because the first search finds it at 0 and the loop stops.
int CountPathComponents(const QString& path)
{
    int count = 0;
    for (qsizetype at = path.indexOf(QLatin1Char('\\')); at > 0; at = path.indexOf(QLatin1Char('\\'), at + 1))
        ++count;
    return count;
}

// For "Inbox\Sub\", n 0 finds the backslash at 5 and gives "Inbox". n 1 starts from that mark,
// finds the next at 9 and gives "Sub". A name with no backslash after it, like n 2 here, gives an
// empty string.
QString GetPathComponent(const QString& path, int n)
{
    qsizetype at = path.indexOf(QLatin1Char('\\'), 1);
    if (at < 0 || n < 0)
        return QString();
    if (n == 0)
        return path.left(at);
    for (int i = 1; i < n && at >= 0; ++i)
        at = path.indexOf(QLatin1Char('\\'), at + 1);
    if (at < 0)
        return QString();
    const qsizetype next = path.indexOf(QLatin1Char('\\'), at + 1);
    return next < 0 ? QString() : path.mid(at + 1, next - at - 1);
}

// Copies from the start of `in`, whatever its position was. Example: 1300 bytes go over as 512,
// 512 and 276. A short read, or a write that takes fewer bytes than given, stops with false and
// leaves part of the file in the stream.
bool CopyToStoreStream(QIODevice& in, IStream& out)
{
    if (!in.seek(0))
        return false;
    const qint64 length = in.size();
    char buffer[kCopyChunk];
    for (qint64 offset = 0; offset < length;) {
        const qint64 chunk = std::min(kCopyChunk, length - offset);
        if (in.read(buffer, chunk) != chunk)
            return false;
        quint32 written = 0;
        if (FAILED(out.Write(buffer, quint32(chunk), &written)) || written != quint32(chunk))
            return false;
        offset += chunk;
    }
    return true;
}

// A store set from outside takes precedence; otherwise a wrapper around this exporter is made once
// and reused.
IOutlookExpressStore& CStoreExporter::OeStore()
{
    if (m_oeStore)
        return *m_oeStore;
    if (!m_ownOeStore)
        m_ownOeStore = std::make_unique<CMailStoreOutput>(*this);
    return *m_ownOeStore;
}

bool CStoreExporter::OpenOeNamespace()
{
    // Both handles are dropped before anything is tried, so after a failure no earlier namespace
    // or folder is left for later saves.
    m_oeFolder.reset();
    m_oeNamespace.reset();
    const QString root = StoreNamespaceRoot();
    if (root.isEmpty()) {
        NoteFailure(QStringLiteral("There is no mail folder to save into: neither MAILDIR nor a home folder is set."));
        return false;
    }
    std::unique_ptr<IStoreNamespace> store;
    if (FAILED(CreateStoreNamespace(root, store))) {
        NoteFailure(QStringLiteral("The mail folder %1 is not a full path.").arg(root));
        return false;
    }
    if (FAILED(store->Initialize())) {
        NoteFailure(store->LastError());
        return false;
    }
    m_oeNamespace = std::move(store);
    return true;
}

void CStoreExporter::CreateOeFolderPath(const QString& path, quint32 parentId)
{
    QList<OeFolderLevel> levels;
    // Each level records how many names follow it: "A\B\C\" gives A 2, B 1 and C 0, which the
    // fitting in the list version uses.
    const int names = CountPathComponents(path);
    for (int i = 0; i < names; ++i)
        levels.append({GetPathComponent(path, i), names - 1 - i});
    CreateOeFolderPath(levels, parentId);
}

bool CStoreExporter::CreateOeFolderPath(const QList<OeFolderLevel>& path, quint32 parentId)
{
    m_oeFolder.reset();
    if (!m_oeNamespace)
        return false;
    quint32 current = parentId;
    QString shown;
    for (const OeFolderLevel& level : path) {
        shown += level.name + QLatin1Char('\\');
        const qsizetype room = m_oeNamespace->SubFolderNameRoom(current);
        if (room < 0) {
            NoteFailure(QStringLiteral("The mail folder has no folder %1.").arg(current));
            return false;
        }
        // Every level still to come keeps room for a shortened name, so that the tree stays whole.
        const qsizetype kept = qsizetype(level.levelsBelow) * (kShortestFittedMailboxName + 1);
        const QString name = FitMailboxName(level.name, qMin(room, qMax(room - kept, kShortestFittedMailboxName)));
        if (name.isEmpty()) {
            NoteFailure(QStringLiteral("The folder %1 cannot be made: its path is too long for the mail folder.").arg(shown));
            return false;
        }
        // An existing folder with the fitted name is reused, so a second export into the same path
        // adds to that folder.
        const quint32 found = FindOeSubFolder(name, current);
        const quint32 next = found != 0 ? found : CreateOeFolder(name, current);
        // A folder that cannot be made takes no messages, rather than its parent taking them.
        if (next == current) {
            NoteFailure(m_oeNamespace->LastError());
            return false;
        }
        current = next;
    }
    OpenOeFolder(current);
    return m_oeFolder != nullptr;
}

// Returns 0 when there is no namespace, the enumeration fails or no name matches. Once a handle
// was opened, it is closed whichever way the loop ends.
quint32 CStoreExporter::FindOeSubFolder(const QString& name, quint32 parentId)
{
    if (!m_oeNamespace)
        return 0;
    FOLDERPROPS props;
    props.cbSize = sizeof(FOLDERPROPS);
    HENUMSTORE handle = 0;
    HRESULT hr = m_oeNamespace->GetFirstSubFolder(parentId, props, handle);
    if (FAILED(hr))
        return 0;
    quint32 found = 0;
    while (hr != S_FALSE && handle != 0) {
        // Exact and case-sensitive: "inbox" is not "Inbox".
        if (name == QString::fromLocal8Bit(props.szName)) {
            found = props.dwFolderId;
            break;
        }
        hr = m_oeNamespace->GetNextSubFolder(handle, props);
        if (FAILED(hr))
            break;
    }
    if (handle != 0)
        m_oeNamespace->GetSubFolderClose(handle);
    return found;
}

quint32 CStoreExporter::CreateOeFolder(const QString& name, quint32 parentId)
{
    // id starts as the parent's, so when the call leaves it unchanged the caller sees next ==
    // current and stops.
    STOREFOLDERID id = parentId;
    // The whole name goes over, in as many bytes as its letters need.
    if (m_oeNamespace)
        m_oeNamespace->CreateFolder(parentId, name.toLocal8Bit(), id);
    return id;
}

void CStoreExporter::OpenOeFolder(quint32 folderId)
{
    // A folder that cannot be opened takes no messages, rather than the previous folder taking them.
    m_oeFolder.reset();
    if (m_oeNamespace && FAILED(m_oeNamespace->OpenFolder(folderId, m_oeFolder))) {
        m_oeFolder.reset();
        NoteFailure(m_oeNamespace->LastError());
    }
}

// The file is written into a new stream and committed; only after a successful commit is the
// message marked, with false, as unread. Each failure is noted and returns false before any
// marking.
bool CStoreExporter::SaveEmlToOe(const QString& emlPath)
{
    QFile file(emlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        NoteFailure(QStringLiteral("A message file could not be read: %1").arg(file.errorString()));
        return false;
    }
    if (!m_oeFolder) {
        NoteFailure(QStringLiteral("A message could not be stored: its mail folder could not be opened."));
        return false;
    }
    std::unique_ptr<IStream> stream;
    MESSAGEID id = 0;
    if (FAILED(m_oeFolder->CreateStream(stream, id))) {
        NoteFailure(QStringLiteral("A message could not be stored in %1: %2").arg(m_oeFolder->Path(), m_oeFolder->LastError()));
        return false;
    }
    const bool copied = CopyToStoreStream(file, *stream);
    file.close();
    const HRESULT committed = copied ? m_oeFolder->CommitStream(*stream, id) : E_FAIL;
    if (FAILED(committed)) {
        stream->Release();
        NoteFailure(QStringLiteral("A message could not be stored whole in %1: %2")
                        .arg(m_oeFolder->Path(),
                             copied ? m_oeFolder->LastError() : QStringLiteral("reading the message file or writing into the folder failed.")));
        return false;
    }
    const MESSAGEIDLIST list{12, 1, &id};
    m_oeFolder->MarkMessagesAsRead(false, list);
    stream->Release();
    return true;
}
