#pragma once
// @short The exporter: holds an opened PST/OST store and reads its folders, nodes, blocks and properties.

#include "export/ExportOutput.h"
#include "export/FolderDestinations.h"
#include "export/MessageContent.h"
#include "export/OutlookEngineLink.h"
#include "store/NodeDatabase.h"
#include "store/PropList.h"
#include "store/RecordStream.h"
#include "store/StoreReader.h"
#include "store/SubnodeTable.h"
#include "export/ItemRecords.h"
#include "platform/FileMoves.h"
#include "platform/GridCtrl.h"
#include "platform/ItemPanes.h"
#include "platform/KeepAlive.h"
#include "platform/MaildirStore.h"
#include "platform/PlannerCtrl.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>

#include <QSet>

#include <functional>
#include <memory>

class CRichText;

class CStoreExporter
{
public:
    /// Asked before each folder and message (and each node-index entry of a walk); non-zero stops.
    using CancelCallback = quint8 (*)(void*);
    /// Called over and over during the long steps inside one message (reading its values, composing
    /// and writing its file, waiting for the engine), so that the owner can answer its events; it
    /// decides nothing.
    using KeepAliveCallback = void (*)(void*);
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
    void SetKeepAliveCallback(KeepAliveCallback callback, void* argument)
    {
        m_keepAlive = callback;
        m_keepAliveArg = argument;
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
    void SetListGrid(IGridCtrl* grid) { m_listGrid = grid; }
    IGridCtrl* ListGrid() const { return m_listGrid; }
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


    // ---- export (ExportDriver.cpp, ExportOutput.cpp) -------------------------------------------
    /// A folder-tree item: a folder's node id, or the store's own item (labelled with the store path)
    /// above the top folders.
    using TreeItem = quint32;
    static constexpr TreeItem kStoreItem = 0;
    void SetFolderChecked(TreeItem item, bool checked);
    bool GetCheck(TreeItem item) const { return m_checkedItems.contains(item); }
    TreeItem GetParentItem(TreeItem item) const;
    QList<TreeItem> GetChildItems(TreeItem item) const;
    QString GetItemText(TreeItem item) const;

    void SetSourceStorePath(const QString& path) { m_sourceStorePath = path; }
    /// The engine PST and MSG output go through: the engine program through the exporter's own
    /// link, unless another one is set here (tests set theirs).
    void SetOutlookEngine(IOutlookEngine* engine) { m_engine = engine; }
    IOutlookEngine* OutlookEngine() { return m_engine ? m_engine : &m_engineLink; }
    COutlookEngineLink& EngineLink() { return m_engineLink; }
    /// The Outlook Express store an export writes to; nullptr (the default) is the user's own mail
    /// store through the members below.
    void SetOutlookExpressStore(IOutlookExpressStore* store) { m_oeStore = store; }
    void SetExportStatus(IExportStatus* status) { m_status = status; }
    void SetRichText(CRichText* richText) { m_richText = richText; }
    /// Asks the user for a destination folder; empty when none was chosen.
    using DestinationBrowser = std::function<QString()>;
    void SetDestinationBrowser(DestinationBrowser browser) { m_browse = std::move(browser); }
    /// The size of the PST being written, as the engine reports it: once for every item written,
    /// in their order, and when asked.
    void SetReportedStoreSize(qint64 size)
    {
        m_reportedStoreSize = size;
        if (!m_unreportedGrowth.isEmpty())
            m_unreportedGrowth.removeFirst();
    }
    qint64 ReportedStoreSize() const { return m_reportedStoreSize; }
    /// Seam for tests: the size at which a PST is split, in place of the split option's (which must
    /// still ask for splits); negative restores the option's.
    void SetSplitSize(qint64 bytes) { m_splitSize = bytes; }

    bool HasCheckedFolder(TreeItem item) const;
    /// Runs one whole export of the checked folders. Family 1 goes through the engine (store 1: a
    /// PST, 0: MSG files), family 0 writes EML (store 1: an Outlook Express store, 0: EML files).
    ExportResult Export(quint8 outputFamily, quint8 store, quint8 hierarchyFromTop, const QString& destination,
                        int oeParentFolderId, int splitOption, const QString& storeNamePrefix);
    /// What the last export did: its result (as Export returned it) and its counts.
    const ExportSummary& LastExportSummary() const { return m_summary; }

    int GetFolderIndex(TreeItem item) const;
    quint32 GetFolderItemCount(TreeItem item) const;
    QString GetFolderName(TreeItem item) const;
    QString GetFolderContainerClass(TreeItem item) const;
    /// The folder's path for the engine's PST: the names from its top-most ancestor down, each
    /// followed by a backslash, as the folders were given them for a PST (Destinations' PstName),
    /// each one level; "\\" for the store's root.
    QString GetFolderPath(TreeItem item) const;
    /// The folders whose names make the folder path of `item`, from the top down; `item` is the last.
    /// Every folder but the store's root is one level; the root stands for the store.
    QList<TreeItem> PathFolders(TreeItem item) const;
    /// The folder path of `item` in the Outlook Express store, each level with the number of levels
    /// the store's folders reach below it.
    QList<OeFolderLevel> OeFolderPath(TreeItem item);
    /// The destination of every folder of the store, decided once for the export under way: the EML
    /// and MSG roads' folders, and the names that the PST and Outlook Express roads use for each
    /// level, apart from their siblings' alike on every road and in every export of the store.
    const CFolderDestinations& Destinations() const;
    QString BrowseForDestination();
    /// Makes the destination folder of a backslash folder path; false ends the export.
    bool PrepareDestinationFolder(const QString& relativePath);
    /// The destination folder of a store folder, relative to the destination: safe names, unique
    /// among siblings, below its own parent's destination folder.
    QString DestinationFolderOf(TreeItem item) const;
    bool ProcessFolder(TreeItem item);
    int ProcessMessage(quint64 bidData, quint64 nid, quint64 bidSub, int recovered);

    /// The message's EML file in the work folder (empty: none made); fills the current item header.
    QString ConvertMessage(quint64 nid, quint64 bidData, quint64 bidSub);
    QString BuildEml(CPropList& list, CSubnodeTable& table, bool topLevel);
    /// Hands one item to the engine; false when the export had stopped before the item was handed
    /// over or counted (it is then one of the items the export did not reach).
    bool ExportItemViaEngine(const QString& emlPath);
    /// Before an item goes to the engine: starts a new PST when the one being written has reached
    /// the split size with the items it holds.
    void CheckSplitPst();
    QString GetOutputStoreName() const;
    void ExportItemAsEml(const QString& emlPath);

    // ---- the Outlook Express store (OeStoreWriter.cpp) ------------------------------------------
    /// Opens the user's mail store for this export; false when it cannot be used (the reason is
    /// kept as the export's failure).
    bool OpenOeNamespace();
    /// Finds or makes each folder of the backslash path below `parentId` and opens the last one.
    void CreateOeFolderPath(const QString& path, quint32 parentId);
    /// The same for a path of levels. A name that is empty, or too long for the store with room kept
    /// for the levels below, is shortened to a stable name that fits (FitMailboxName). False, with the
    /// reason kept as the export's failure, when a folder cannot be made or opened: no folder is then
    /// open, and no other folder takes its messages.
    bool CreateOeFolderPath(const QList<OeFolderLevel>& path, quint32 parentId);
    /// Stores the file's bytes as a new unread message of the open folder; true when it was stored
    /// whole. A message that fails is never left half-written among the folder's mail.
    bool SaveEmlToOe(const QString& emlPath);
    /// The id of the parent's sub-folder named exactly `name`, or 0.
    quint32 FindOeSubFolder(const QString& name, quint32 parentId);
    /// The id of a new sub-folder `name` of the parent; the parent's id when none could be made.
    quint32 CreateOeFolder(const QString& name, quint32 parentId);
    void OpenOeFolder(quint32 folderId);
    /// The folder the next messages go into; null when none could be opened.
    IStoreFolder* OpenOeFolderObject() const { return m_oeFolder.get(); }

    // ---- list mode (StoreExporterList.cpp) -------------------------------------------------------
    /// The view mode in which list mode turns every message of a folder into a contact card.
    static constexpr int kContactsViewMode = 11;
    /// Owner links that list mode fills: the planner that receives appointments, the card grid of the
    /// contacts view and the preview of a converted item.
    void SetCalendar(IPlannerCtrl* calendar) { m_calendar = calendar; }
    void SetCardGrid(ICardGrid* cards) { m_cardGrid = cards; }
    void SetPreviewView(IItemPreview* preview) { m_preview = preview; }
    int ViewMode() const { return m_viewMode; }
    /// Walks the folder's messages in the view mode given. A list grid puts the exporter in list mode
    /// (the grid and the card grid are emptied first), where the messages are shown in the panes;
    /// without one they go the way of the mode the exporter is in. Always false.
    bool ProcessFolder(TreeItem item, IGridCtrl* listGrid, int viewMode);
    /// Shows one message whose data block lies at `offset` (`size` bytes): a card in the contacts
    /// view, otherwise a row of the list grid (and an appointment in the planner). True when a row
    /// was added.
    bool ListMessage(qint64 offset, qint64 size, quint64 bidData, quint64 bidSub, quint64 nid, int recovered);

    const ItemHeaderInfo& CurrentItemHeader() const { return m_itemHeader; }
    QString CurrentTo() const { return m_currentTo; }
    int MessageCounter() const { return m_messageCounter; }
    QString Destination() const { return m_destination; }
    QString RelativeFolderPath() const { return m_relativeFolderPath; }

    // ---- recovery ------------------------------------------------------------------------------
    CRecoveryTables& RecoveryTables() { return m_recoveryTables; }
    /// In recovery mode every block of the store is found through the recovery tables and nothing else;
    /// set it before OpenStore when the store's block index cannot be trusted.
    void SetRecoveryMode(bool on)
    {
        m_recoveryMode = on;
        m_reader.SetRecoveryTables(on ? &m_recoveryTables : nullptr);
    }
    bool IsRecoveryMode() const { return m_recoveryMode; }

protected:
    /// The owner answers its events itself when asked, so the keep-alive rests meanwhile.
    bool Cancelled() const
    {
        const CKeepAlive::Quiet quiet;
        return m_cancel && m_cancel(m_cancelArg) != 0;
    }

    QString m_workFolder;
    store::CStoreReader m_reader;
    QList<store::StoreFolder> m_storeFolders;
    QHash<TreeItem, int> m_folderIndex; // the first folder of each node id
    // Named-property maps filled from the store's name-to-id map.
    CNamedPropMap m_appointmentMap;
    CNamedPropMap m_journalMap;
    CNamedPropMap m_taskMap;
    CNamedPropMap m_contactMap;
    CancelCallback m_cancel = nullptr;
    void* m_cancelArg = nullptr;
    KeepAliveCallback m_keepAlive = nullptr;
    void* m_keepAliveArg = nullptr;
    MessageHandler m_onMessage;
    CRecoveryTables m_recoveryTables;
    bool m_recoveryMode = false;
    // Item records.
    IGridCtrl* m_listGrid = nullptr;
    qint64 m_appointmentStart = 0;
    // Message contents.
    EmbeddedMessageBuilder m_buildEmbeddedEml;
    int m_embeddingDepth = 0;

    // List mode.
    IPlannerCtrl* m_calendar = nullptr;
    ICardGrid* m_cardGrid = nullptr;
    IItemPreview* m_preview = nullptr;
    int m_viewMode = 0;
    /// The list-mode road of one message: the cancel test, then its block found in the block index
    /// (or the recovery tables) and the message listed.
    void ListModeMessage(quint64 bidData, quint64 nid, quint64 bidSub, int recovered);
    /// The list-mode step of a conversion: the preview shows the composed message or its RTF body,
    /// its attachment names and its To.
    void ShowConvertedMessage(const QString& emlPath);
    /// The list-mode step after the item text: the preview shows it, and an appointment moves the planner.
    void ShowConvertedItemText();

    // Export.
    void ExportAsEml(quint8 store);
    void ExportThroughEngine(quint8 store, const QString& destination);
    void ExportFolders();
    /// The item text and kind word of a contact, task, journal entry or appointment.
    void FormatItemText(const CPropList& list);
    void InstallMessageBuilders();
    CRichText* RichText();
    QString m_sourceStorePath;
    QSet<TreeItem> m_checkedItems;
    IOutlookEngine* m_engine = nullptr;
    COutlookEngineLink m_engineLink;
    IOutlookExpressStore* m_oeStore = nullptr;
    std::unique_ptr<IOutlookExpressStore> m_ownOeStore;
    /// The Outlook Express store in use: the one set, else the user's mail store.
    IOutlookExpressStore& OeStore();
    std::unique_ptr<IStoreNamespace> m_oeNamespace;
    std::unique_ptr<IStoreFolder> m_oeFolder;
    bool m_oeFolderMade = true;              // the current folder's Outlook Express folder could be had
    QHash<TreeItem, int> m_oeLevelsBelow;    // this export's levels below each folder of a path
    IExportStatus* m_status = nullptr;
    CRichText* m_richText = nullptr;
    std::unique_ptr<CRichText> m_ownRichText;
    DestinationBrowser m_browse;
    qint64 m_reportedStoreSize = 0;
    QString m_currentFolderPath;
    TreeItem m_currentFolderItem = kStoreItem;
    QString m_currentTo;
    QString m_currentRtfBody;
    ItemHeaderInfo m_itemHeader;
    int m_messageCounter = 0;
    quint32 m_folderMessageCount = 0;
    quint8 m_outputFamily = 0;
    quint8 m_storeOutput = 0;
    quint8 m_hierarchyFromTop = 0;
    QString m_destination;
    quint32 m_oeParentFolderId = 0;
    int m_splitOption = 0;
    QString m_storeNamePrefix;
    QString m_relativeFolderPath;
    mutable CFolderDestinations m_destinations; // decided when first asked for, see Destinations
    /// The store's own root folder, which has no name: no level of any folder path.
    bool IsStoreRoot(TreeItem item) const;
    /// The folder whose destination holds `item`'s; CFolderDestinations::kNone for the destination.
    TreeItem PathParent(TreeItem item) const;
    /// Makes the destination folder of a relative path, asking for another destination while the
    /// full path is too long; false when none was given.
    bool MakeDestinationFolder(const QString& relative);
    bool m_exportWorkActive = false; // the work folder is this export's private sub-folder
    bool m_stopExport = false;
    bool m_itemDamaged = false;     // the item being written met damaged pages or blocks
    /// The first file of the item being converted (its bodies, attachments, composed message, the
    /// files of the messages attached to it) that could not be written or read back whole: which
    /// one and the system's reason. Such an item is not written; empty while every file was whole.
    QString m_itemFault;
    void NoteItemFault(const QString& fault)
    {
        if (m_itemFault.isEmpty() && !fault.isEmpty())
            m_itemFault = fault;
    }
    /// Counts the item being converted as not written, because `fault` kept a file of it from
    /// being written or read back whole; the failure names the item and the fault.
    void NoteItemNotSaved(const QString& fault);
    quint64 m_messageFaults = 0;    // faults met inside messages during the current folder walk
    quint64 m_openFaults = 0;       // faults met while the folders and maps were read
    bool m_folderValuesLost = false; // the folders are listed, but not one folder's values could be read
    /// Ends the export as cancelled.
    void StopCancelled()
    {
        m_exportResult = ExportResult::Cancelled;
        m_stopExport = true;
    }
    ExportResult m_exportResult = ExportResult::Done;
    ExportSummary m_summary;
    /// Counts one item as written; as damaged when the store could not give it whole (it went out
    /// as far as it read).
    void NoteItemWritten() { NoteItemWritten(m_itemDamaged, m_itemHeader.subject); }
    void NoteItemWritten(bool damaged, const QString& subject)
    {
        if (damaged)
            NoteItemDamaged(subject, QStringLiteral("damaged in the store, written as far as it could be read."),
                            QStringLiteral("A damaged message was written as far as the store could give it."));
        else
            ++m_summary.written;
    }
    /// Counts the item `subject` as read but not written: `reason` says why in its line of the
    /// lost items; `failure` is kept as the export's failure unless one is already.
    void NoteItemUnwritten(const QString& subject, const QString& reason, const QString& failure);
    /// Counts `count` items that were read (or that the store promised) but not written, which
    /// `line` names together.
    void NoteItemsUnwritten(const QString& line, qint64 count, const QString& failure);
    /// After a walk over a folder's messages (`handled`: the node ids counted or handed to the
    /// output): the messages the folder's contents table lists (or, when the table cannot be read,
    /// its stored count promises) that were not handled are counted as not written, whether the walk
    /// could not give them or the export stopped before them.
    void NoteUnreadMessages(int folderIndex, const QSet<quint64>& handled);
    /// Once the export has ended, however: the messages of the checked folders it never walked are
    /// counted as not written, so that every message of the chosen folders is counted once.
    void NoteFoldersNotReached();
    QSet<quint64> m_handledMessages;  // of the folder being walked: counted, or handed to the output
    QSet<quint64> m_accountedFolders; // folders whose every message is counted
    /// Counts one item the store could not give whole, named as NoteItemUnwritten names it.
    void NoteItemDamaged(const QString& subject, const QString& reason, const QString& failure);
    /// Keeps `reason` as the export's failure unless one is already kept.
    void NoteFailure(const QString& reason);
    /// Ends the export as failed because the engine did not take what it was sent (`reason`, when
    /// not empty, is kept as the failure).
    void StopForEngine(const QString& reason);
    /// How the item last taken by the engine was counted, until the engine's next answer confirms
    /// that it was written (the engine writes an item while the next one is prepared).
    enum class EngineItemCount { None, Written, Damaged };
    EngineItemCount m_engineItemCount = EngineItemCount::None;
    QString m_engineItemSubject;
    QString m_engineItemTarget; // its MSG file (MSG output)
    SFileIdentity m_engineItemTargetBefore; // what stood under that name before it was handed over
    QString m_itemHeaderFolder; // the private folder of the item header file, this run of the engine
    /// The item handed to the engine whose answer is still to be had (it is had before anything
    /// else goes to the engine, and before the folder holding the item's files is used again).
    bool m_enginePosted = false;
    bool m_postedDamaged = false;
    QString m_postedSubject;
    QString m_postedTarget;
    SFileIdentity m_postedTargetBefore;
    /// The two work folders the engine's items are prepared in by turns: one item's files stay as
    /// they are while the next item is prepared.
    QString m_engineItemFolders[2];
    int m_engineItemFolder = 0;
    /// Has the engine's answer to the item handed over last: counted written once taken; not
    /// taken, it is lost and the export stops.
    void SettleEngineItem();
    /// After every answer of the engine: an item it took and then could not write moves from the
    /// written (or damaged) items to the lost ones, and the export stops as failed.
    void NoteEngineLosses();
    /// MSG output, when the engine has gone without saying what became of the item it took last:
    /// that item stays written only when its file stands under its own name. Called before
    /// NoteEngineLosses, which forgets the item.
    void SettleEngineItemByFile();
    /// Moves one item counted written (or damaged) to the lost ones, naming it.
    void UncountEngineItem(EngineItemCount counted, const QString& subject);
    /// Why a PST cannot be written into the destination folder; empty when it can.
    static QString PstDestinationProblem(const QString& destination);
    /// Why the files of a road that writes below a destination folder (EML, MSG, PST) cannot go
    /// below `destination`: none given, or not a full path. Empty when they can, or the road takes
    /// no destination.
    static QString DestinationPathProblem(quint8 outputFamily, quint8 store, const QString& destination);
    /// A PST has been started: it holds nothing yet, and no size is known.
    void NoteEngineStoreStarted();
    /// Has the engine finish its output and end. A PST it could not finish is gone: the items
    /// written into it move to the lost ones, and the failure says so. A PST that holds no item of
    /// an export that failed or was stopped is given up unnamed instead. True when it was finished.
    bool CloseEngineOutput();
    /// The split size of the options (or the seam's); negative for none.
    qint64 SplitSize() const;
    int m_storeItems = 0;         // items the engine took into the PST being written, and did not lose
    int m_writtenBeforeStore = 0; // items counted written before it was started
    /// What each item handed over since the size last reported can have added to the store, at
    /// most, oldest first: one goes with every size report.
    QList<qint64> m_unreportedGrowth;
    qint64 m_splitSize = -1;

private:
    store::StoreError LoadStoreContents();
};

/// The folder type the engine is given for a container class: 1 mail, 2 tasks, 3 contacts,
/// 4 appointments, 5 sticky notes, 6 journal.
int GetFolderType(const QString& containerClass);
/// The number of folder names in a backslash path ("Inbox\\Work\\" has 2); 0 for a path that
/// begins with a backslash or holds none. Only names followed by a backslash count.
int CountPathComponents(const QString& path);
/// The n-th name (from 0) of a backslash path; empty beyond the last backslash.
QString GetPathComponent(const QString& path, int n);
/// Copies the whole of `in` into `out` in 512-byte pieces, from its start, with 64-bit offsets;
/// false when any read or write fails.
bool CopyToStoreStream(QIODevice& in, IStream& out);

/// Turns a backslash folder path into a relative path ('/'-separated, ending in '/') whose every
/// name is safe to create below a destination folder.
void SanitizeFolderPath(QString& path);
