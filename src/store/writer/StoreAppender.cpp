/*
 * Builds a store on disk message by message. Create opens a new file under a page writer, and
 * AddMessage writes each message's blocks at once and keeps only its node and table row. Close
 * lays out the folder tree, the store's own nodes, the B-trees and the maps, then closes the file.
 * Until Close, folders live in memory as a vector that starts with the top folder, plus a nid
 * lookup. The order is Create, then any Folder and AddMessage calls, then Close or Discard; a new
 * Create closes the previous store first.
 */
#include "store/writer/StoreAppender.h"

#include "store/writer/StoreItems.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>
#include <vector>

namespace storewriter {
namespace {

/// The store's file, written mostly at its end; holes are left where pages come at the close. Only
/// its owner can read it until it is finished; then it takes the mode a new file would have.
class CFileSink : public IStoreSink
{
public:
    explicit CFileSink(const QString& path)
        : m_file(path)
    {
    }

    bool Open()
    {
        // NewOnly makes opening fail when the file already exists. The mode the new file was given
        // is kept for Close, and 0644 stands when it cannot be read.
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return false;
        struct stat st {};
        if (::fstat(m_file.handle(), &st) == 0)
            m_finishedMode = st.st_mode & 07777;
        ::fchmod(m_file.handle(), 0600);
        return true;
    }
    bool Place(uint64_t ib, const QByteArray& bytes) override
    {
        // Seeks only when the position differs, so blocks appended in order skip the seek.
        if (uint64_t(m_file.pos()) != ib && !m_file.seek(qint64(ib)))
            return false;
        return m_file.write(bytes) == bytes.size();
    }
    // Buffered writes are flushed first so the resize sees them.
    bool Resize(uint64_t size) override { return m_file.flush() && m_file.resize(qint64(size)); }
    bool Flush() { return m_file.flush(); }
    bool Close()
    {
        // The kept mode is restored only after a successful flush, and the file is closed either
        // way.
        const bool flushed = m_file.flush() && ::fchmod(m_file.handle(), m_finishedMode) == 0;
        m_file.close();
        return flushed && m_file.error() == QFileDevice::NoError;
    }
    QString ErrorString() const { return m_file.errorString(); }

private:
    QFile m_file;
    mode_t m_finishedMode = 0644;
};

// children are indices into SOpen::folders, messages holds the folder's message rows, and unread
// counts the messages not marked read.
struct SFolderNode {
    QString name;
    QString containerClass;
    uint32_t nid = 0;
    std::vector<size_t> children;
    QList<STableRow> messages;
    int unread = 0;
};

} // namespace

// Members are declared in the order they need, because they are built in that order. The sink
// comes before the page writer that gets its address, and the writer before the items that use it.
struct CStoreAppender::SOpen {
    SOpen(const QString& path, EStoreLayout layout, EStoreEncoding encoding)
        : sink(path)
        , ndb(layout, encoding, &sink)
        , items(ndb)
    {
    }

    SFolderSummary Summary(const SFolderNode& f) const
    {
        return {f.name, f.containerClass, int(f.messages.size()), f.unread, !f.children.empty()};
    }
    // Writes a folder with rows for its direct children, then lays out each child depth first with
    // this folder's nid as parent.
    void LayOut(size_t index, uint32_t parent)
    {
        const SFolderNode& f = folders[index];
        QList<STableRow> rows;
        for (size_t child : f.children)
            rows.append(items.FolderRow(Summary(folders[child]), folders[child].nid));
        items.AddFolder(f.nid, parent, Summary(f), rows, f.messages);
        for (size_t child : f.children)
            LayOut(child, f.nid);
    }

    CFileSink sink;
    CNdbWriter ndb;
    CStoreItems items;
    std::vector<SFolderNode> folders; // the top folder first
    QHash<uint32_t, size_t> byNid;
    int messages = 0;
};

CStoreAppender::CStoreAppender() = default;

// An open store is finished, not discarded, when the appender is destroyed.
CStoreAppender::~CStoreAppender()
{
    if (IsOpen())
        Close();
}

bool CStoreAppender::Create(const QString& path, const QString& displayName, EStoreLayout layout,
                            EStoreEncoding encoding)
{
    if (IsOpen())
        Close();
    // The new state becomes current only after the file has opened. On failure nothing stays open,
    // and m_error holds the reason.
    auto open = std::make_unique<SOpen>(path, layout, encoding);
    if (!open->sink.Open()) {
        m_error = open->sink.ErrorString();
        return false;
    }
    SFolderNode top;
    top.name = QStringLiteral("Top of Personal Folders");
    top.nid = CStoreItems::kNidTop;
    open->folders.push_back(top);
    open->byNid.insert(top.nid, 0);
    m_open = std::move(open);
    m_path = path;
    m_displayName = displayName;
    m_error.clear();
    return true;
}

uint32_t CStoreAppender::Folder(const QStringList& names, const QString& containerClass)
{
    if (!IsOpen())
        return 0;
    // Walks the path from the top folder and creates each missing level with containerClass. An
    // empty list gives the top folder. An empty name gives 0 but leaves any levels already created
    // in place.
    size_t at = 0;
    for (const QString& name : names) {
        if (name.isEmpty())
            return 0;
        size_t found = SIZE_MAX;
        for (size_t child : m_open->folders[at].children)
            if (m_open->folders[child].name == name)
                found = child;
        if (found == SIZE_MAX) {
            SFolderNode node;
            node.name = name;
            node.containerClass = containerClass;
            node.nid = m_open->items.NewFolderNid();
            found = m_open->folders.size();
            m_open->folders.push_back(node);
            m_open->folders[at].children.push_back(found);
            m_open->byNid.insert(node.nid, found);
        }
        at = found;
    }
    return m_open->folders[at].nid;
}

bool CStoreAppender::AddMessage(uint32_t folder, const SMessage& message)
{
    if (!IsOpen() || !m_open->byNid.contains(folder)) {
        m_error = QStringLiteral("No such folder in the store.");
        return false;
    }
    if (!m_open->ndb.Good()) {
        m_error = m_open->sink.ErrorString();
        return false;
    }
    const uint32_t nid = m_open->items.NewMessageNid();
    SSubnodeIds ids;
    STableRow row;
    row.rowId = nid;
    // The nid is taken before writing. MessageImage gets the row to fill, and the row is kept in
    // the folder's message rows.
    const auto [data, sub] = m_open->ndb.AddImage(m_open->items.MessageImage(message, ids, {}, &row));
    // A message is in the store only when all its blocks reached the file.
    if (!m_open->ndb.Good() || !m_open->sink.Flush()) {
        m_error = m_open->sink.ErrorString();
        return false;
    }
    // The node is recorded only now, so a message whose blocks failed never gets one.
    m_open->ndb.AddNode(nid, data, sub, folder);
    SFolderNode& f = m_open->folders[m_open->byNid.value(folder)];
    f.messages.append(row);
    if (!message.read)
        ++f.unread;
    ++m_open->messages;
    return true;
}

qint64 CStoreAppender::Size() const
{
    // Extent counts the bytes allocated so far; the trees and maps written at Close add more.
    return IsOpen() ? qint64(m_open->ndb.Extent()) : 0;
}

int CStoreAppender::MessageCount() const
{
    return IsOpen() ? m_open->messages : 0;
}

bool CStoreAppender::Close()
{
    if (!IsOpen())
        return false;
    // m_open is moved out first, so the appender counts as closed whatever happens next. The state
    // is freed on return.
    std::unique_ptr<SOpen> open = std::move(m_open);
    open->LayOut(0, CStoreItems::kNidRootFolder);
    SFolderSummary top = open->Summary(open->folders[0]);
    open->items.AddStoreNodes(m_displayName, top);
    const bool finished = open->ndb.Finish();
    // The file is closed even when finishing failed.
    const bool closed = open->sink.Close();
    if (!finished || !closed) {
        m_error = open->sink.ErrorString();
        return false;
    }
    return true;
}

void CStoreAppender::Discard()
{
    if (!IsOpen())
        return;
    // The file is removed by its path, then destroying the state closes it without finishing it.
    QFile::remove(m_path);
    m_open.reset();
}

} // namespace storewriter
