#pragma once
// @short An opened store: its folders, its messages' properties and subnodes, and its named-property maps.

#include "store/NodeDatabase.h"
#include "store/PropList.h"
#include "store/PropertyContext.h"
#include "store/StoreFile.h"
#include "store/TableContext.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace store {

/// One folder of the store, from its folder node's property context.
struct StoreFolder {
    quint32 nid = 0;
    quint32 parentNid = 0;
    QString name;           // PidTagDisplayName
    QString containerClass; // PidTagContainerClass
    quint32 contentCount = 0;
    int depth = 0;          // 0 for the root folder
};

// Property sets whose named properties the item records ask for by their long ids.
extern const quint8 kPsetidAppointment[16];
extern const quint8 kPsetidTask[16];
extern const quint8 kPsetidAddress[16];
extern const quint8 kPsetidLog[16];

/// One entry of the name-to-id map.
struct NamedPropEntry {
    QByteArray guid;   // 16 bytes; empty for a name in PS_MAPI or PS_PUBLIC_STRINGS
    bool isString = false;
    quint32 lid = 0;   // numeric name
    QString name;      // string name
    quint16 storeId = 0;
};

/// One row of a message's recipient table.
struct StoreRecipient {
    int type = 0;    // PidTagRecipientType without its submitted flag: 1 To, 2 Cc, 3 Bcc
    QString name;    // PidTagDisplayName
    QString address; // PidTagSmtpAddress, else PidTagEmailAddress when PidTagAddressType is SMTP
};

class CStoreReader
{
public:
    CStoreReader() = default;

    /// Opens and validates a store; anything but a 512-byte-page PST/OST with a known encoding is refused.
    StoreError Open(const QString& path);
    /// Opens a store held in memory (tests, fuzzing).
    StoreError OpenMemory(const QByteArray& bytes);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    const StoreHeader& Header() const { return m_header; }
    const CNodeDatabase& Database() const { return *m_db; }
    quint64 FileSize() const { return m_file.Size(); }

    /// Recovery mode: the store's blocks are found through these tables only (none: the block B-tree).
    /// Kept across Close and Open.
    void SetRecoveryTables(CRecoveryTables* tables);
    /// Damaged pages and blocks met so far (see CNodeDatabase::Faults); 0 while no store is open.
    quint64 Faults() const { return m_db ? m_db->Faults() : 0; }

    /// Folder for spill files; the caller's work folder.
    void SetSpillFolder(const QString& folder) { m_spillFolder = folder; }
    QString SpillFolder() const { return m_spillFolder; }

    /// The properties of the node whose data is `bidData`; subnode values come from `subnodes`.
    StoreError ReadNodeProperties(quint64 bidData, CPropList& list, const CSubnodeTable* subnodes,
                                  NodeBlockMap* map = nullptr, bool headerOnly = false) const;
    /// A PC held in memory; subnode values come from `subnodes`.
    StoreError ReadPropertyContext(const QByteArray& data, CPropList& list, const CSubnodeTable* subnodes,
                                   const NodeBlockMap* map, bool headerOnly) const;
    /// Node `nid`'s subnode table and properties.
    StoreError ReadNode(quint32 nid, CPropList& list, CSubnodeTable& subnodes, bool headerOnly = false) const;

    /// Every normal folder, parents before their children, siblings in node-id order. An error when
    /// there is none, or when not one folder's properties can be read (the folders are still listed).
    StoreError ReadFolders(QList<StoreFolder>& out) const;
    /// The messages (NID type 4) whose parent is `folderNid`, in node-id order; the visitor returns
    /// false to stop.
    StoreError EnumerateFolderMessages(quint32 folderNid, const std::function<bool(const NodeEntry&)>& visit) const;
    /// The folder's contents table (its messages in the table's order), each row looked up in the
    /// node index; rows whose node is missing are left out.
    StoreError EnumerateFolderContents(quint32 folderNid, const std::function<bool(const NodeEntry&)>& visit) const;
    /// Reads table context node `nid` (a hierarchy, contents, attachment or recipient table).
    StoreError ReadTable(quint32 nid, CTableContext& table) const;
    /// A table held in a subnode of another node (a message's attachment or recipient table).
    StoreError ReadSubnodeTable(const CSubnodeTable& subnodes, quint32 nid, CTableContext& table) const;
    /// The rows of the recipient table among a message's subnodes; none when it has none or it
    /// cannot be read.
    QList<StoreRecipient> ReadRecipients(const CSubnodeTable& subnodes) const;
    /// The store's name (the message store's PidTagDisplayName).
    QString StoreName() const;

    /// The name-to-id map's entries.
    StoreError ReadNameToIdMap(QList<NamedPropEntry>& out) const;
    /// Fills `map` with (long id, store id) for every numeric name of the property set `guid`.
    StoreError FillNamedPropMap(const quint8 guid[16], CNamedPropMap& map) const;

private:
    StoreError Init();
    CStoreFile m_file;
    StoreHeader m_header;
    std::unique_ptr<CNodeDatabase> m_db;
    QString m_spillFolder;
    CRecoveryTables* m_recovery = nullptr;
};

} // namespace store
