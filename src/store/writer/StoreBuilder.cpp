#include "store/writer/StoreBuilder.h"

#include "store/writer/StoreItems.h"

#include <QSaveFile>

namespace storewriter {
namespace {

void PutInt(QByteArray& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray Utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        PutInt(b, c.unicode(), 2);
    return b;
}

SFolderSummary Summary(const SFolder& f)
{
    SFolderSummary s;
    s.name = f.name;
    s.containerClass = f.containerClass;
    s.messages = int(f.messages.size());
    s.hasSubfolders = !f.folders.empty();
    return s;
}

/// One write of a store: the whole folder tree laid out at once, with the damage asked for.
class CWriteSession
{
public:
    CWriteSession(EStoreLayout layout, EStoreEncoding encoding, const SStoreHostility& hostility)
        : m_ndb(layout, encoding)
        , m_items(m_ndb)
        , m_hostility(hostility)
    {
    }

    QByteArray Run(const QString& displayName, const SFolder& top);

private:
    bool Wide() const { return m_ndb.Wide(); }
    void WriteFolder(const SFolder& f, uint32_t nid, uint32_t parent);
    /// Returns the message's row for its folder's contents table.
    STableRow WriteMessage(const SMessage& m, uint32_t nid, uint32_t folder);
    void AddHostileNode(uint32_t nid, const SNodeImage& image, uint32_t parent);

    CNdbWriter m_ndb;
    CStoreItems m_items;
    SStoreHostility m_hostility;
    bool m_hostileMessageDone = false;
    bool m_hostileTableDone = false;
};

void CWriteSession::AddHostileNode(uint32_t nid, const SNodeImage& image, uint32_t parent)
{
    // Subnodes are written normally; the damage goes into the node's own data tree or subnode tree.
    QList<CNdbWriter::SSubnodeRef> refs;
    for (const SNodeImage::SSub& sub : image.subnodes) {
        const auto [data, subs] = m_ndb.AddImage(sub.image);
        refs.append({sub.nid, data, subs});
    }
    uint64_t bidSub = m_ndb.AddSubnodeTree(refs);
    if (m_hostility.subnodeSelfReference) {
        const uint64_t self = m_ndb.NewBid(true);
        QByteArray si;
        si.append(char(0x02));
        si.append(char(0x01));
        PutInt(si, 2, 2);
        if (Wide())
            PutInt(si, 0, 4);
        PutInt(si, 0, m_ndb.BidSize());
        PutInt(si, bidSub, m_ndb.BidSize());
        PutInt(si, 0x7FFFFFE0, m_ndb.BidSize());
        PutInt(si, self, m_ndb.BidSize());
        m_ndb.PutBlock(self, si);
        bidSub = self;
    }
    uint64_t bidData = 0;
    if (m_hostility.dataTreeSelfReference || m_hostility.forgedDataTreeSize || m_hostility.dataTreeLevelNotFalling) {
        QList<uint64_t> bids;
        uint64_t total = 0;
        for (const QByteArray& b : image.blocks) {
            bids.append(m_ndb.AddBlock(b));
            total += uint64_t(b.size());
        }
        const uint64_t self = m_ndb.NewBid(true);
        if (m_hostility.dataTreeSelfReference)
            bids.append(self);
        if (m_hostility.forgedDataTreeSize)
            total *= 16;
        QByteArray x;
        x.append(char(0x01));
        x.append(char(m_hostility.dataTreeLevelNotFalling ? 2 : 1));
        PutInt(x, uint64_t(bids.size()), 2);
        PutInt(x, total, 4);
        for (uint64_t bid : bids)
            PutInt(x, bid, m_ndb.BidSize());
        m_ndb.PutBlock(self, x);
        bidData = self;
    } else {
        bidData = m_ndb.AddDataTree(image.blocks);
    }
    m_ndb.AddNode(nid, bidData, bidSub, parent);
}

STableRow CWriteSession::WriteMessage(const SMessage& m, uint32_t nid, uint32_t folder)
{
    SSubnodeIds ids;
    const bool hostile = !m_hostileMessageDone;
    m_hostileMessageDone = true;
    STableRow row;
    row.rowId = nid;
    const SNodeImage image = m_items.MessageImage(m, ids, hostile ? m_hostility.ltp : SLtpHostility {}, &row);
    if (hostile) {
        AddHostileNode(nid, image, folder);
        return row;
    }
    const auto [data, sub] = m_ndb.AddImage(image);
    m_ndb.AddNode(nid, data, sub, folder);
    return row;
}

void CWriteSession::WriteFolder(const SFolder& f, uint32_t nid, uint32_t parent)
{
    QList<STableRow> folderRows;
    QList<uint32_t> folderNids;
    for (const SFolder& child : f.folders) {
        const uint32_t childNid = m_items.NewFolderNid();
        folderNids.append(childNid);
        folderRows.append(m_items.FolderRow(Summary(child), childNid));
    }
    QList<STableRow> messageRows;
    for (const SMessage& m : f.messages) {
        messageRows.append(WriteMessage(m, m_items.NewMessageNid(), nid));
    }
    const bool hostile = !m_hostileTableDone && !messageRows.isEmpty();
    if (hostile)
        m_hostileTableDone = true;
    m_items.AddFolder(nid, parent, Summary(f), folderRows, messageRows, hostile ? m_hostility.ltp : SLtpHostility {});
    qsizetype i = 0;
    for (const SFolder& child : f.folders)
        WriteFolder(child, folderNids[i++], nid);
}

QByteArray CWriteSession::Run(const QString& displayName, const SFolder& top)
{
    WriteFolder(top, CStoreItems::kNidTop, CStoreItems::kNidRootFolder);
    m_items.AddStoreNodes(displayName, Summary(top));
    QByteArray file = m_ndb.Build(m_hostility.pages);
    if (m_hostility.truncateAt >= 0 && m_hostility.truncateAt < file.size())
        file.truncate(m_hostility.truncateAt);
    return file;
}

} // namespace

QByteArray OneOffEntryId(const QString& name, const QString& email)
{
    QByteArray b(4, '\0');
    b.append(QByteArray::fromHex("812B1FA4BEA310199D6E00DD010F5402"));
    b.append(QByteArray::fromHex("00000190")); // version 0; Unicode, no rich text
    for (const QString& s : {name, QStringLiteral("SMTP"), email}) {
        b.append(Utf16(s));
        b.append(2, '\0');
    }
    return b;
}

SFolder& SFolder::AddFolder(const QString& folderName, const QString& cls)
{
    folders.emplace_back();
    folders.back().name = folderName;
    folders.back().containerClass = cls;
    return folders.back();
}

SMessage& SFolder::AddMessage()
{
    messages.emplace_back();
    return messages.back();
}

CStoreBuilder::CStoreBuilder(const QString& displayName)
    : m_displayName(displayName)
{
    m_top.name = QStringLiteral("Top of Personal Folders");
}

QByteArray CStoreBuilder::Build(EStoreLayout layout, EStoreEncoding encoding, const SStoreHostility& hostility) const
{
    CWriteSession session(layout, encoding, hostility);
    return session.Run(m_displayName, m_top);
}

bool CStoreBuilder::Write(const QString& path, EStoreLayout layout, EStoreEncoding encoding,
                          const SStoreHostility& hostility) const
{
    const QByteArray bytes = Build(layout, encoding, hostility);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace storewriter
