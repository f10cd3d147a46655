// The export driver: the checked folders, their destination folders and the walk over their messages.
#include "export/StoreExporter.h"

#include "export/EngineRecords.h"
#include "export/ExportWorkFolder.h"
#include "export/FolderDestinations.h"
#include "export/WorkFolders.h"
#include "platform/MessageBox.h"
#include "platform/PartFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <limits>
#include <utility>

namespace {

constexpr int kMaxFullPath = 245;

const QString kTopFolderNames[] = {QStringLiteral("IPM_SUBTREE"), QStringLiteral("TOP OF PERSONAL FOLDERS")};

} // namespace

int GetFolderType(const QString& containerClass)
{
    static const std::pair<const char*, int> kTypes[] = {
        {"IPF.NOTE", 1}, {"IPF.TASK", 2}, {"IPF.CONTACT", 3}, {"IPF.APPOINT", 4}, {"IPF.STICKY", 5}, {"IPF.JOURNA", 6},
    };
    const QString upper = containerClass.toUpper();
    for (const auto& [text, type] : kTypes)
        if (upper.contains(QLatin1String(text)))
            return type;
    return 1;
}

void SanitizeFolderPath(QString& path)
{
    QStringList names = path.split(QLatin1Char('\\'));
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    QString safe;
    for (const QString& name : names)
        safe += SafeFolderName(name) + QLatin1Char('/');
    path = safe;
}

// ---- the folder tree ---------------------------------------------------------------------------

void CStoreExporter::SetFolderChecked(TreeItem item, bool checked)
{
    if (checked)
        m_checkedItems.insert(item);
    else
        m_checkedItems.remove(item);
}

CStoreExporter::TreeItem CStoreExporter::GetParentItem(TreeItem item) const
{
    const int index = GetFolderIndex(item);
    if (index < 0)
        return kStoreItem;
    const quint32 parent = m_storeFolders.at(index).parentNid;
    if (parent == item || GetFolderIndex(parent) < 0)
        return kStoreItem;
    return parent;
}

QList<CStoreExporter::TreeItem> CStoreExporter::GetChildItems(TreeItem item) const
{
    QList<TreeItem> children;
    for (const store::StoreFolder& f : m_storeFolders)
        if (f.nid != kStoreItem && f.nid != item && GetParentItem(f.nid) == item)
            children.append(f.nid);
    return children;
}

QString CStoreExporter::GetItemText(TreeItem item) const
{
    return item == kStoreItem ? m_sourceStorePath : GetFolderName(item);
}

bool CStoreExporter::HasCheckedFolder(TreeItem item) const
{
    for (const TreeItem child : GetChildItems(item)) {
        if (GetCheck(child))
            return true;
        if (!GetChildItems(child).isEmpty() && HasCheckedFolder(child))
            return true;
    }
    if (!GetCheck(item))
        return false;
    return GetItemText(item) != m_sourceStorePath;
}

int CStoreExporter::GetFolderIndex(TreeItem item) const
{
    return item == kStoreItem ? -1 : m_folderIndex.value(item, -1);
}

quint32 CStoreExporter::GetFolderItemCount(TreeItem item) const
{
    const int index = GetFolderIndex(item);
    return index < 0 ? 0 : m_storeFolders.at(index).contentCount;
}

QString CStoreExporter::GetFolderName(TreeItem item) const
{
    const int index = GetFolderIndex(item);
    return index < 0 ? QString() : m_storeFolders.at(index).name;
}

QString CStoreExporter::GetFolderContainerClass(TreeItem item) const
{
    const int index = GetFolderIndex(item);
    return index < 0 ? QString() : m_storeFolders.at(index).containerClass;
}

bool CStoreExporter::IsStoreRoot(TreeItem item) const
{
    return GetFolderIndex(item) >= 0 && GetParentItem(item) == kStoreItem && GetFolderName(item).isEmpty();
}

CStoreExporter::TreeItem CStoreExporter::PathParent(TreeItem item) const
{
    const TreeItem parent = GetParentItem(item);
    if (parent == kStoreItem || IsStoreRoot(parent))
        return CFolderDestinations::kNone;
    const QString name = GetFolderName(parent);
    if (m_hierarchyFromTop
        && std::find(std::begin(kTopFolderNames), std::end(kTopFolderNames), name) != std::end(kTopFolderNames))
        return CFolderDestinations::kNone;
    return parent;
}

const CFolderDestinations& CStoreExporter::Destinations() const
{
    // Decided for every folder of the store at once, parents first, so that a folder's name does
    // not depend on which folders are exported with it.
    if (!m_destinations.IsEmpty())
        return m_destinations;
    // In a PST's paths the first folder below the store's root named as a top folder stands for it.
    for (const store::StoreFolder& f : m_storeFolders) {
        const TreeItem parent = GetParentItem(f.nid);
        if ((parent == kStoreItem || IsStoreRoot(parent)) && IsEngineTopFolderName(f.name)) {
            m_destinations.SetStoreTop(f.nid);
            break;
        }
    }
    for (const store::StoreFolder& f : m_storeFolders) {
        QList<TreeItem> chain{f.nid};
        QSet<TreeItem> seen{f.nid};
        for (TreeItem up = PathParent(f.nid); up != CFolderDestinations::kNone && !m_destinations.Contains(up)
                                              && !seen.contains(up);
             up = PathParent(up)) {
            chain.prepend(up);
            seen.insert(up);
        }
        // A loop of parents is cut above the folder it comes back to.
        const TreeItem top = PathParent(chain.first());
        TreeItem parent = m_destinations.Contains(top) ? top : CFolderDestinations::kNone;
        for (const TreeItem folder : std::as_const(chain)) {
            m_destinations.Assign(folder, parent, GetFolderName(folder));
            parent = folder;
        }
    }
    return m_destinations;
}

QList<CStoreExporter::TreeItem> CStoreExporter::PathFolders(TreeItem item) const
{
    const CFolderDestinations& destinations = Destinations();
    QList<TreeItem> folders{item};
    for (TreeItem up = destinations.Parent(item); up != CFolderDestinations::kNone; up = destinations.Parent(up))
        folders.prepend(up);
    return folders;
}

QString CStoreExporter::GetFolderPath(TreeItem item) const
{
    // The store's root folder stands for the store: its path names no folder.
    if (IsStoreRoot(item))
        return QStringLiteral("\\");
    const CFolderDestinations& destinations = Destinations();
    QString path;
    for (const TreeItem folder : PathFolders(item))
        path += destinations.PstName(folder) + QLatin1Char('\\');
    return path;
}

QList<OeFolderLevel> CStoreExporter::OeFolderPath(TreeItem item)
{
    // Found once an export: how deep the paths of all the store's folders reach below each folder,
    // so that a folder's name does not depend on which folders are exported with it.
    if (m_oeLevelsBelow.isEmpty()) {
        for (const store::StoreFolder& f : std::as_const(m_storeFolders)) {
            const QList<TreeItem> path = PathFolders(f.nid);
            for (int i = 0; i < path.size(); ++i) {
                int& below = m_oeLevelsBelow[path.at(i)];
                below = std::max(below, int(path.size()) - 1 - i);
            }
        }
    }
    const CFolderDestinations& destinations = Destinations();
    QList<OeFolderLevel> levels;
    for (const TreeItem folder : PathFolders(item))
        levels.append({destinations.Name(folder), m_oeLevelsBelow.value(folder)});
    return levels;
}

// ---- the export --------------------------------------------------------------------------------

ExportResult CStoreExporter::Export(quint8 outputFamily, quint8 store, quint8 hierarchyFromTop,
                                    const QString& destination, int oeParentFolderId, int splitOption,
                                    const QString& storeNamePrefix)
{
    m_destination = destination;
    if (!m_destination.endsWith(QLatin1Char('/')))
        m_destination += QLatin1Char('/');
    m_outputFamily = outputFamily;
    m_storeOutput = store;
    m_hierarchyFromTop = hierarchyFromTop;
    m_oeParentFolderId = quint32(oeParentFolderId);
    m_splitOption = splitOption;
    m_storeNamePrefix = storeNamePrefix;
    m_exportResult = ExportResult::Done;
    m_summary = ExportSummary();
    m_engineItemCount = EngineItemCount::None;
    m_itemHeaderFolder.clear();
    m_handledMessages.clear();
    m_accountedFolders.clear();
    // Ticks from the long steps below reach the owner's keep-alive.
    const CKeepAlive::Scope alive([this] {
        if (m_keepAlive)
            m_keepAlive(m_keepAliveArg);
    });
    m_stopExport = false;
    m_itemDamaged = false;
    SetListGrid(nullptr);
    m_destinations.Clear();
    m_oeLevelsBelow.clear();
    m_oeFolderMade = true;

    // The export works in a private sub-folder of the work folder, removed when it ends; whatever
    // else the work folder holds is left alone, but for the sub-folders of exports that died.
    const QString configured = m_workFolder;
    const QString base = ::GetWorkFolder(configured);
    CExportWorkFolder workFolder;
    if (!IsStoreOpen()) {
        NoteFailure(QStringLiteral("The store could not be read."));
        m_exportResult = ExportResult::Failed;
    } else if (const QString problem = DestinationPathProblem(outputFamily, store, destination); !problem.isEmpty()) {
        NoteFailure(problem);
        m_exportResult = ExportResult::Failed;
    } else if (base.isEmpty() || !workFolder.Make(base)) {
        NoteFailure(QStringLiteral("The work folder could not be created."));
        m_exportResult = ExportResult::Failed;
    } else {
        if (m_openFaults > 0 || m_folderValuesLost)
            NoteFailure(QStringLiteral("Some of the store's folders could not be read whole."));
        m_workFolder = workFolder.Path();
        m_exportWorkActive = true;
        InstallMessageBuilders();

        if (outputFamily == 0)
            ExportAsEml(store);
        else if (outputFamily == 1)
            ExportThroughEngine(store, m_destination);
        else
            m_exportResult = ExportResult::Failed;

        m_exportWorkActive = false;
        m_workFolder = configured;
        workFolder.Remove();
    }
    NoteFoldersNotReached();

    // Nothing lost goes unreported: an export that lost an item or met a failure is not Done.
    m_summary.result = m_exportResult;
    if (m_summary.result == ExportResult::Done && (m_summary.Lost() > 0 || !m_summary.failure.isEmpty()))
        m_summary.result = ExportResult::Failed;
    return m_summary.result;
}

QString CStoreExporter::DestinationPathProblem(quint8 outputFamily, quint8 store, const QString& destination)
{
    // The Outlook Express store is the user's mail folder, chosen by its folder id.
    if (outputFamily > 1 || store > 1 || (outputFamily == 0 && store == 1))
        return QString();
    const QString files = outputFamily == 0 ? QStringLiteral("The message files")
                          : store == 1      ? QStringLiteral("The PST file")
                                            : QStringLiteral("The MSG files");
    // An empty path would otherwise be read as the file system's root.
    if (destination.isEmpty())
        return files + QStringLiteral(" could not be written: no destination folder was given.");
    if (!QDir::isAbsolutePath(destination)) {
        const QString shown = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
        return QStringLiteral("%1 could not be written to %2: it is not a full folder path.").arg(files, shown);
    }
    return QString();
}

void CStoreExporter::NoteItemUnwritten(const QString& subject, const QString& reason, const QString& failure)
{
    m_summary.unwritten = int(qMin<qint64>(qint64(m_summary.unwritten) + 1, std::numeric_limits<int>::max()));
    m_summary.lost.AddItem(subject, reason);
    NoteFailure(failure);
}

void CStoreExporter::NoteItemsUnwritten(const QString& line, qint64 count, const QString& failure)
{
    m_summary.unwritten = int(qMin<qint64>(qint64(m_summary.unwritten) + count, std::numeric_limits<int>::max()));
    m_summary.lost.AddLine(line, count);
    NoteFailure(failure);
}

void CStoreExporter::NoteItemDamaged(const QString& subject, const QString& reason, const QString& failure)
{
    ++m_summary.damaged;
    m_summary.lost.AddItem(subject, reason);
    NoteFailure(failure);
}

void CStoreExporter::NoteFailure(const QString& reason)
{
    if (m_summary.failure.isEmpty())
        m_summary.failure = reason;
}

void CStoreExporter::StopForEngine(const QString& reason)
{
    if (!reason.isEmpty())
        NoteFailure(reason);
    m_stopExport = true;
    m_exportResult = ExportResult::Failed;
}

void CStoreExporter::NoteEngineLosses()
{
    const bool lost = OutlookEngine()->TakeLostItems() > 0;
    const EngineItemCount counted = std::exchange(m_engineItemCount, EngineItemCount::None);
    // Only the one item in the engine's hands can be lost, and only once.
    if (!lost || counted == EngineItemCount::None)
        return;
    UncountEngineItem(counted, m_engineItemSubject);
    StopForEngine(QString());
}

void CStoreExporter::UncountEngineItem(EngineItemCount counted, const QString& subject)
{
    // The PST being written holds one item fewer.
    if (m_storeOutput != 0 && m_storeItems > 0)
        --m_storeItems;
    const QString reason = QStringLiteral("the engine could not write it after it had taken it.");
    const QString failure = QStringLiteral("The engine could not write an item it had taken (\"%1\").").arg(subject);
    if (counted == EngineItemCount::Damaged) {
        // Its line as a damaged item stands; this one names no further item.
        --m_summary.damaged;
        ++m_summary.unwritten;
        m_summary.lost.AddLine(CLostItems::ItemName(subject) + QLatin1String(": ") + reason, 0);
        NoteFailure(failure);
        return;
    }
    --m_summary.written;
    NoteItemUnwritten(subject, reason, failure);
}

void CStoreExporter::SettleEngineItemByFile()
{
    if (m_storeOutput != 0 || m_engineItemCount == EngineItemCount::None)
        return;
    const EngineItemCount counted = std::exchange(m_engineItemCount, EngineItemCount::None);
    // The engine gives an MSG file its name only once it is whole.
    if (!NewFileStandsAt(QFile::encodeName(m_engineItemTarget), m_engineItemTargetBefore))
        UncountEngineItem(counted, m_engineItemSubject);
}

void CStoreExporter::ExportAsEml(quint8 store)
{
    if (store == 0) {
        ExportFolders();
    } else if (store == 1) {
        if (OeStore().OpenNamespace()) {
            ExportFolders();
        } else {
            NoteFailure(QStringLiteral("The Outlook Express store could not be opened."));
            m_exportResult = ExportResult::Failed;
        }
    } else {
        m_exportResult = ExportResult::Failed;
    }
}

void CStoreExporter::ExportThroughEngine(quint8 store, const QString& destination)
{
    if (store > 1) {
        NoteFailure(QStringLiteral("The output type is unknown."));
        m_exportResult = ExportResult::Failed;
        return;
    }
    // A folder that cannot take the PST is said to be so, rather than blamed on the engine.
    const QString problem = store == 1 ? PstDestinationProblem(destination) : QString();
    if (!problem.isEmpty()) {
        NoteFailure(problem);
        m_exportResult = ExportResult::Failed;
        return;
    }
    // Items are prepared by turns in two folders of the export's own, each the engine's to read
    // until it has answered for the item in it. They are made before any engine is started, so
    // that an export that cannot have them gives the engine nothing to begin.
    const QString work = m_workFolder;
    const QString itemFolders[2] = {work + QLatin1String("item-1/"), work + QLatin1String("item-2/")};
    if (!CreatePrivateFolder(itemFolders[0]) || !CreatePrivateFolder(itemFolders[1])) {
        NoteFailure(QStringLiteral("The work folder could not be created."));
        m_exportResult = ExportResult::Failed;
        return;
    }
    IOutlookEngine* engine = OutlookEngine();
    engine->Close();
    const QString none;
    const bool started = store == 1
                             ? engine->Start(destination, GetOutputStoreName(), none, none, none, none, nullptr, 0)
                             : engine->Start(none, none, none, none, none, none, nullptr, 0);
    if (!started) {
        AfxMessageBox(QStringLiteral("Some problem occurs while saving, please make sure that outlook is installed!"),
                      MB_OK);
        engine->Close();
        NoteFailure(QStringLiteral("The engine that writes PST and MSG files could not be started."));
        m_exportResult = ExportResult::Failed;
        return;
    }
    NoteEngineStoreStarted();
    m_engineItemFolders[0] = itemFolders[0];
    m_engineItemFolders[1] = itemFolders[1];
    m_engineItemFolder = 0;
    m_enginePosted = false;
    m_workFolder = m_engineItemFolders[0];
    ExportFolders();
    SettleEngineItem();
    m_workFolder = work;
    m_engineItemFolders[0].clear();
    m_engineItemFolders[1].clear();
    // The engine writes the end of a PST store when it closes: a store it cannot finish is lost,
    // and so is an item it could not write after all.
    CloseEngineOutput();
}

void CStoreExporter::ExportFolders()
{
    for (const store::StoreFolder& folder : std::as_const(m_storeFolders)) {
        if (m_stopExport)
            return;
        if (Cancelled()) {
            StopCancelled();
            return;
        }
        const TreeItem item = folder.nid;
        if (!GetCheck(item))
            continue;
        const QString path = GetFolderPath(item);
        if (m_status)
            m_status->SetFolderText(QLatin1String("Saving Folder : ") + path);
        if (m_outputFamily == 1 && m_storeOutput == 1) {
            m_currentFolderPath = path;
            m_currentFolderItem = item;
            SettleEngineItem();
            if (m_stopExport)
                return;
            const bool taken = OutlookEngine()->SendFolder(path, GetFolderType(GetFolderContainerClass(item)));
            NoteEngineLosses();
            if (m_stopExport)
                return;
            if (!taken) {
                StopForEngine(QStringLiteral("The engine did not take the folder %1.").arg(path));
                return;
            }
        } else if (m_storeOutput == 0) {
            if (!MakeDestinationFolder(DestinationFolderOf(item))) {
                m_exportResult = ExportResult::Cancelled;
                return;
            }
        } else {
            m_oeFolderMade = OeStore().CreateFolderPath(OeFolderPath(item), m_oeParentFolderId);
        }
        m_messageCounter = 0;
        m_folderMessageCount = GetFolderItemCount(item);
        ProcessFolder(item);
    }
}

QString CStoreExporter::BrowseForDestination()
{
    if (m_browse)
        return m_browse();
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Select the Saving Location"));
}

bool CStoreExporter::PrepareDestinationFolder(const QString& relativePath)
{
    QString relative = relativePath;
    SanitizeFolderPath(relative);
    return MakeDestinationFolder(relative);
}

QString CStoreExporter::DestinationFolderOf(TreeItem item) const
{
    return Destinations().Find(item);
}

bool CStoreExporter::MakeDestinationFolder(const QString& relative)
{
    QString full = m_destination + relative;
    bool chosen = false;
    while (chosen ? full.size() >= kMaxFullPath : full.size() > kMaxFullPath) {
        AfxMessageBox(QStringLiteral("The provided path is too long to create\nPlease provide different destination "
                                     "path\n")
                          + m_destination,
                      MB_OK);
        QString destination = BrowseForDestination();
        if (destination.isEmpty())
            return false;
        if (!destination.endsWith(QLatin1Char('/')))
            destination += QLatin1Char('/');
        m_destination = destination;
        chosen = true;
        full = m_destination + relative;
    }
    CreateFolderPath(full);
    // What an earlier export that died was copying into the folder goes before this one writes there.
    RemoveLeftoverPartFiles(full);
    m_relativeFolderPath = relative;
    return true;
}

bool CStoreExporter::ProcessFolder(TreeItem item)
{
    const int index = GetFolderIndex(item);
    if (index < 0)
        return false;
    const quint64 folderNid = m_storeFolders.at(index).nid;
    m_handledMessages.clear();
    if (!m_recoveryMode) {
        MessageHandler saved = m_onMessage;
        m_onMessage = [this](quint64 bidData, quint64 nid, quint64 bidSub, int recovered) {
            ProcessMessage(bidData, nid, bidSub, recovered);
        };
        qint64 bidData = 0;
        qint64 bidSub = 0;
        const quint64 before = m_reader.Faults();
        m_messageFaults = 0;
        WalkNodeTree(qint64(NodeIndexRoot()), qint64(folderNid), false, bidData, bidSub);
        m_onMessage = std::move(saved);
        // Damage met by the walk itself, outside the messages, may hide messages of the folder.
        if (m_reader.Faults() - before > m_messageFaults)
            NoteFailure(QStringLiteral("Part of the store's message index could not be read; messages may be missing."));
        NoteUnreadMessages(index, m_handledMessages);
        return false;
    }
    CRecoveryTables& t = m_recoveryTables;
    const CRecoveryTables::Table order[] = {CRecoveryTables::MessageNid, CRecoveryTables::MessageBidData,
                                            CRecoveryTables::MessageBidSub, CRecoveryTables::MessageParent};
    for (const auto table : order)
        t.Stream(table).Rewind();
    t.Stream(CRecoveryTables::MessageLost).Rewind();
    for (;;) {
        quint64 values[4] = {};
        qint32 recovered = 0;
        bool read = true;
        for (int i = 0; i < 4 && read; ++i)
            read = t.Stream(order[i]).Read(&values[i]);
        if (!read || !t.Stream(CRecoveryTables::MessageLost).Read(&recovered))
            break;
        if (values[3] == folderNid)
            ProcessMessage(values[1], values[0], values[2], recovered);
        if (m_stopExport)
            break;
    }
    NoteUnreadMessages(index, m_handledMessages);
    return false;
}

void CStoreExporter::NoteUnreadMessages(int folderIndex, const QSet<quint64>& handled)
{
    // A listing loses nothing.
    if (!IsExportMode())
        return;
    const store::StoreFolder& folder = m_storeFolders.at(folderIndex);
    if (m_accountedFolders.contains(folder.nid))
        return;
    m_accountedFolders.insert(folder.nid);
    qint64 missing = 0;
    store::CTableContext table;
    if (m_reader.ReadTable((folder.nid & ~0x1Fu) | store::kNidTypeContentsTable, table) == store::StoreError::None) {
        QSet<quint32> listed;
        for (int row = 0; row < table.RowCount(); ++row) {
            const quint32 nid = table.RowId(row);
            if (handled.contains(nid) || listed.contains(nid))
                continue;
            listed.insert(nid);
            // A message the node index files under another folder is that folder's to export.
            store::NodeEntry node;
            if (m_reader.Database().LookupNode(nid, node) == store::StoreError::None && node.nidParent != folder.nid)
                continue;
            ++missing;
        }
    } else {
        // No store holds more messages than it has blocks, whatever a damaged count says.
        const qint64 promised = qint64(qMin<quint64>(folder.contentCount, m_reader.FileSize() / 64));
        missing = qMax<qint64>(0, promised - qint64(handled.size()));
    }
    if (missing > 0) {
        const bool ended = m_stopExport || m_exportResult != ExportResult::Done;
        const QString path = GetFolderPath(folder.nid);
        NoteItemsUnwritten(
            (ended ? QStringLiteral("%1 message(s) of the folder %2: the export ended before they were saved.")
                   : QStringLiteral("%1 message(s) of the folder %2: they could not be read from the store."))
                .arg(missing)
                .arg(path),
            missing,
            (ended ? QStringLiteral("The export ended before every message of the folder %1 was saved.")
                   : QStringLiteral("The folder %1 lists messages that could not be read from the store."))
                .arg(path));
    }
}

void CStoreExporter::NoteFoldersNotReached()
{
    for (int index = 0; index < m_storeFolders.size(); ++index)
        if (GetCheck(m_storeFolders.at(index).nid))
            NoteUnreadMessages(index, {});
}

int CStoreExporter::ProcessMessage(quint64 bidData, quint64 nid, quint64 bidSub, int recovered)
{
    if (!IsExportMode()) {
        ListModeMessage(bidData, nid, bidSub, recovered);
        return 0;
    }
    Q_UNUSED(recovered);
    if (m_stopExport)
        return 0;
    if (Cancelled()) {
        m_exportResult = ExportResult::Cancelled;
        m_stopExport = true;
        return 0;
    }
    const quint64 before = m_reader.Faults();
    const QString eml = ConvertMessage(nid, bidData, bidSub);
    const quint64 faults = m_reader.Faults() - before;
    m_messageFaults += faults;
    const bool named = !m_itemHeader.from.isEmpty() || !m_itemHeader.subject.isEmpty() || m_itemHeader.deliveryTime != 0;
    const QString& subject = m_itemHeader.subject;
    // Every message but a whole one that names nothing takes the folder's next number before it is
    // written, whether or not it then is: file N is the folder's N-th item in every export, and an
    // earlier export's file under the number of an item that is lost now stays as it was.
    if (named || faults > 0) {
        ++m_messageCounter;
        if (m_status) {
            m_status->SetSubjectText(subject);
            if (m_folderMessageCount != 0 && quint32(m_messageCounter) < m_folderMessageCount) {
                m_status->SetCountText(QStringLiteral("Saving %1 of %2").arg(m_messageCounter).arg(m_folderMessageCount));
                m_status->SetProgress(int(quint32(m_messageCounter) * 100u / m_folderMessageCount));
            }
        }
    }
    // A message any file of which could not be written whole goes nowhere, and is said to be lost.
    if (!m_itemFault.isEmpty()) {
        NoteItemNotSaved(m_itemFault);
        m_handledMessages.insert(nid);
        return 0;
    }
    if (!named || eml.isEmpty()) {
        // Only a whole message that names nothing is skipped without a word.
        if (faults > 0)
            NoteItemDamaged(subject, QStringLiteral("it could not be read from the store."),
                            QStringLiteral("A message could not be read from the store."));
        else if (named)
            NoteItemUnwritten(subject, QStringLiteral("it could not be composed."),
                              QStringLiteral("A message could not be composed."));
        m_handledMessages.insert(nid);
        return 0;
    }
    m_itemDamaged = faults > 0;
    bool handled = true;
    if (m_outputFamily == 1)
        handled = ExportItemViaEngine(eml);
    else
        ExportItemAsEml(eml);
    if (handled)
        m_handledMessages.insert(nid);
    m_itemDamaged = false;
    return 0;
}
