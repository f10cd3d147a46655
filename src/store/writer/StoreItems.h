#pragma once
// @short Lays folders, messages and the store's own nodes out as nodes of one store: properties
// encoded for its layout, named properties numbered as they first appear, the folder tables.

#include "store/writer/StoreBuilder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace storewriter {

/// What a folder's own node and its row in its parent's hierarchy table say about it.
struct SFolderSummary {
    QString name;
    QString containerClass;
    int messages = 0;
    int unread = 0;
    bool hasSubfolders = false;
};

class CStoreItems
{
public:
    static constexpr uint32_t kNidMessageStore = 0x21;
    static constexpr uint32_t kNidNameMap = 0x61;
    static constexpr uint32_t kNidRootFolder = 0x122;
    static constexpr uint32_t kNidTop = 0x8022;
    static constexpr uint8_t kNidTypeFolder = 0x02;

    explicit CStoreItems(CNdbWriter& ndb);

    bool Wide() const { return m_ndb.Wide(); }
    QByteArray Encode(const SValue& v) const;
    SProp P(uint16_t id, const SValue& v) const;
    /// The store's id for a named property, given the next free one when it is new.
    uint16_t NamedId(const SNamedProp& n);

    /// Ids for new folders (below the top folder) and messages, in the order they are asked for.
    uint32_t NewFolderNid() { return (m_nextFolder++ << 5) | kNidTypeFolder; }
    uint32_t NewMessageNid() { return (m_nextMessage++ << 5) | kNidTypeMessage; }

    /// The message's property context with its recipient and attachment tables and attachments;
    /// `row`, when given, receives the message's row in its folder's contents table (its id left 0).
    SNodeImage MessageImage(const SMessage& m, SSubnodeIds& ids, const SLtpHostility& hostility = {},
                            STableRow* row = nullptr);
    STableRow FolderRow(const SFolderSummary& f, uint32_t nid) const;

    /// A folder's property context and its hierarchy, contents and associated-contents tables;
    /// `contentsHostility` goes to the contents table.
    void AddFolder(uint32_t nid, uint32_t parent, const SFolderSummary& f, const QList<STableRow>& folders,
                   const QList<STableRow>& messages, const SLtpHostility& contentsHostility = {});
    /// The message store, the root folder above the top folder, and the name-to-id map of every
    /// named property numbered so far; called once all messages are laid out.
    void AddStoreNodes(const QString& displayName, const SFolderSummary& top);

private:
    struct SNameKey {
        QUuid set;
        uint32_t lid;
        QString name;
        bool operator==(const SNameKey& o) const { return set == o.set && lid == o.lid && name == o.name; }
    };
    friend size_t qHash(const SNameKey& k, size_t seed);

    uint16_t StringType() const { return Wide() ? kPtString : kPtString8; }
    uint32_t StrTag(uint16_t id) const { return (uint32_t(id) << 16) | StringType(); }
    QByteArray Str(const QString& s) const;
    uint16_t TypeOf(const SValue& v) const;
    QList<SProp> MessageProps(const SMessage& m);
    SNodeImage AttachmentImage(const SAttachment& a, int index, SSubnodeIds& ids);
    SNodeImage NameMapImage(SSubnodeIds& ids);
    QList<uint32_t> ContentsColumns() const;
    QList<uint32_t> HierarchyColumns() const;

    CNdbWriter& m_ndb;
    QList<SNameKey> m_names;
    QHash<SNameKey, uint16_t> m_nameIds;
    uint32_t m_nextFolder = (kNidTop >> 5) + 1;
    uint32_t m_nextMessage = 0x10000;
};

} // namespace storewriter
