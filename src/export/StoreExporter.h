#pragma once
// @short The exporter: holds an opened PST/OST store and reads its folders, nodes, blocks and properties.

#include "export/MessageContent.h"
#include "store/NodeDatabase.h"
#include "store/PropList.h"
#include "store/RecordStream.h"
#include "store/StoreReader.h"
#include "store/SubnodeTable.h"
#include "export/ItemRecords.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>

class CStoreExporter
{
public:
    /// Asked before each folder and message (and each node-index entry of a walk); non-zero stops.
    using CancelCallback = quint8 (*)(void*);
    /// Receives each message a folder walk finds: data BID, node id, subnode-block BID, lost mark.
    using MessageHandler = std::function<void(quint64 bidData, quint64 nid, quint64 bidSub, int recovered)>;

    CStoreExporter();
    virtual ~CStoreExporter();

    // ---- the store -----------------------------------------------------------------------------
    /// Opens and validates the store, then reads its folder list and named-property maps.
    store::StoreError OpenStore(const QString& path);
    store::StoreError OpenStoreMemory(const QByteArray& bytes);
    void CloseStore();
    bool IsStoreOpen() const { return m_reader.IsOpen(); }
    const store::CStoreReader& Reader() const { return m_reader; }

    /// The store's folders (name, container class, node id, stored message count, parent), parents first.
    const QList<store::StoreFolder>& StoreFolders() const { return m_storeFolders; }

    /// Named-property maps: the long ids of the Appointment, Log, Task and Address property sets.
    const CNamedPropMap& AppointmentMap() const { return m_appointmentMap; }
    const CNamedPropMap& JournalMap() const { return m_journalMap; }
    const CNamedPropMap& TaskMap() const { return m_taskMap; }
    const CNamedPropMap& ContactMap() const { return m_contactMap; }

    int GetFormat() const;
    int GetCryptMethod() const;
    quint64 NodeIndexRoot() const { return m_reader.IsOpen() ? m_reader.Header().nbtRoot : 0; }
    quint64 BlockIndexRoot() const { return m_reader.IsOpen() ? m_reader.Header().bbtRoot : 0; }

    void SetCancelCallback(CancelCallback callback, void* argument)
    {
        m_cancel = callback;
        m_cancelArg = argument;
    }
    void SetMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }

    /// Configured work folder; empty selects the default one.
    void SetWorkFolder(const QString& folder) { m_workFolder = folder; }
    QString GetConfiguredWorkFolder() const { return m_workFolder; }
    /// Where spill files of property values go.
    QString SpillFolder() const;

    // ---- node and block database ---------------------------------------------------------------
    bool CheckBTreePage(const quint8* page, quint8& cEnt, quint8& cEntMax, quint8& cbEnt, quint8& cLevel,
                        bool blockTree) const;
    qint64 ScanBTreeIndex(const quint8* entries, int cEnt, int cbEnt, qint64 key, bool search,
                          QList<qint64>* children, QList<qint64>* keys) const;
    bool FindBlockInLeaf(const quint8* entries, int cEnt, int cbEnt, qint64 bid, qint64& offset, qint64& size) const;
    bool LookupBlock(qint64 pageOffset, qint64 bid, qint64& offset, qint64& size);
    /// Look-up mode: the outs get the node `key`'s bidData and bidSub. Enumerate mode: every message
    /// whose parent is folder `key` goes to the message handler. Always 0.
    qint64 WalkNodeTree(qint64 pageOffset, qint64 key, bool lookup, qint64& bidData, qint64& bidSub);
    /// Appends one data block's decoded bytes.
    void ReadBlock(qint64 bid, QIODevice& out) const;
    /// Appends the data of a block or data tree.
    void ReadDataTree(qint64 bid, QIODevice& out) const;
    /// Appends the data of subnode `nid` (first row with it) and gives its subnode-block BID.
    void ReadSubnode(qint64 nid, const CSubnodeTable& table, QIODevice& out, qint64& subnodeBid) const;
    /// `buffer` holds a node's first block as read from disk; it becomes the node's whole decoded data.
    void DecodeNodeBlock(QByteArray& buffer, qint64& length, qint64 key, NodeBlockMap* map) const;
    void ParseSubnodeBlock(const quint8* bytes, qint64 size, CSubnodeTable& table) const;
    void ReadSubnodeBlock(qint64 bid, CSubnodeTable& table) const;

    // ---- property contexts ---------------------------------------------------------------------
    void ReadNodeProperties(qint64 bidData, CPropList& list, const CSubnodeTable* table, NodeBlockMap* map);
    void ReadPropertyContext(const QByteArray& data, qint64 length, CPropList& list, const CSubnodeTable* table,
                             const NodeBlockMap* map, bool headerOnly);
    /// Start and end (exclusive) of heap allocation `hid` in a node's data; both 0 when unresolved.
    void ResolveHid(const QByteArray& data, qint64 hid, quint32& start, quint32& end, const NodeBlockMap* map) const;

    // ---- item records (StoreExporterRecords.cpp, ContactRecord.cpp) ----------------------------
    /// Export mode holds while no list grid is set; list mode while one is.
    bool IsExportMode() const { return m_listGrid == nullptr; }
    void SetListGrid(CListReportCtrl* grid) { m_listGrid = grid; }
    CListReportCtrl* ListGrid() const { return m_listGrid; }
    /// The text with one field line added in the current mode (none for an empty value).
    QString AddTextField(const QString& text, const QString& value, const QString& label) const;
    /// The text with an integer line added in export mode; unchanged in list mode.
    QString AddIntegerField(const QString& text, qint32 value, const QString& label) const;
    /// The text with a flag line added in export mode when the flag is non-zero.
    QString AddFlagField(const QString& text, quint8 flag, const QString& label) const;
    /// Item texts of a task, journal entry, appointment and contact (or distribution list).
    QString FormatTask(const CPropList& list) const;
    QString FormatJournal(const CPropList& list) const;
    /// Also sets the appointment start.
    QString FormatAppointment(const CPropList& list);
    QString FormatContact(const CPropList& list) const;
    /// The start FILETIME of the appointment last formatted (0 when it had none).
    qint64 AppointmentStart() const { return m_appointmentStart; }

    // ---- message contents (StoreExporterMessage.cpp) --------------------------------------------
    /// The work folder (the configured one, or the user's private default), created if needed.
    QString GetWorkFolder() const;
    /// Fills `fields` from a message's properties and writes its text, HTML and RTF bodies.
    void ReadMessageHeader(const CPropList& list, MessageHeaderFields& fields);
    /// One row per attachment of the message whose subnodes are `table`; nothing for no table.
    void ExtractAttachments(const CSubnodeTable* table, AttachmentArrays& out);
    /// Writes attachment `nid` into the work folder and returns the file's path (empty: skipped).
    /// An empty `name` receives the attachment's own; an attached message gets ".eml" added.
    QString ExtractAttachment(qint64 nid, QString& name, const CSubnodeTable& table, QString& mimeType,
                              QString& contentId);
    /// Composes an attached message (its properties and subnodes) into an EML file and returns its
    /// path; the EML build sets it.
    using EmbeddedMessageBuilder = std::function<QString(CPropList& list, CSubnodeTable& table)>;
    void SetEmbeddedMessageBuilder(EmbeddedMessageBuilder builder) { m_buildEmbeddedEml = std::move(builder); }
    /// Attached messages nested deeper than this are left out.
    static constexpr int kMaxEmbeddingDepth = 16;

    // ---- recovery ------------------------------------------------------------------------------
    CRecoveryTables& RecoveryTables() { return m_recoveryTables; }
    void SetRecoveryMode(bool on) { m_recoveryMode = on; }
    bool IsRecoveryMode() const { return m_recoveryMode; }

protected:
    bool Cancelled() const { return m_cancel && m_cancel(m_cancelArg) != 0; }

    QString m_workFolder;
    store::CStoreReader m_reader;
    QList<store::StoreFolder> m_storeFolders;
    // Named-property maps filled from the store's name-to-id map.
    CNamedPropMap m_appointmentMap;
    CNamedPropMap m_journalMap;
    CNamedPropMap m_taskMap;
    CNamedPropMap m_contactMap;
    CancelCallback m_cancel = nullptr;
    void* m_cancelArg = nullptr;
    MessageHandler m_onMessage;
    CRecoveryTables m_recoveryTables;
    bool m_recoveryMode = false;
    // Item records.
    CListReportCtrl* m_listGrid = nullptr;
    qint64 m_appointmentStart = 0;
    // Message contents.
    EmbeddedMessageBuilder m_buildEmbeddedEml;
    int m_embeddingDepth = 0;

private:
    store::StoreError LoadStoreContents();
};
