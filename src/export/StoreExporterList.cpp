// List mode: a folder's messages shown as rows of a grid, appointments in the planner and contact
// cards, and the preview of a converted item.
#include "export/StoreExporter.h"

#include "export/ListModeRows.h"
#include "mail/MessageReading.h"

namespace {

// Blocks are read into buffers of this size; a larger one is not read.
constexpr qint64 kMaxBlockBytes = 0x10000;

constexpr quint16 kPropAppointmentStart = 0x820D;
constexpr quint16 kPropAppointmentEnd = 0x820E;

// The flag the planner is given for an appointment's start date.
constexpr int kStartDateFlag = 1;

bool HasItemText(int kind)
{
    return kind == kItemJournal || kind == kItemTask || kind == kItemAppointment || kind == kItemContact
           || kind == kItemDistList;
}

} // namespace

bool CStoreExporter::ProcessFolder(TreeItem item, IGridCtrl* listGrid, int viewMode)
{
    m_viewMode = viewMode;
    if (listGrid) {
        // The panes show one folder at a time; appointments stay in the planner.
        m_listGrid = listGrid;
        m_listGrid->RemoveAll();
        if (m_cardGrid)
            m_cardGrid->RemoveAll();
        // A listing starts afresh, whatever stopped an earlier export or listing.
        m_stopExport = false;
    }
    return ProcessFolder(item);
}

void CStoreExporter::ListModeMessage(quint64 bidData, quint64 nid, quint64 bidSub, int recovered)
{
    if (m_stopExport)
        return;
    if (Cancelled()) {
        m_stopExport = true;
        return;
    }
    qint64 offset = 0;
    qint64 size = 0;
    if (!LookupBlock(qint64(BlockIndexRoot()), qint64(bidData), offset, size))
        return;
    ListMessage(offset, size, bidData, bidSub, nid, recovered);
}

bool CStoreExporter::ListMessage(qint64 offset, qint64 size, quint64 bidData, quint64 bidSub, quint64 nid,
                                 int recovered)
{
    if (!m_reader.IsOpen() || size < 0 || size > kMaxBlockBytes || offset < 0
        || quint64(offset) >= m_reader.FileSize())
        return false;

    // A block that cannot be read whole leaves the buffer empty; its message then has no values.
    QByteArray buffer;
    store::BlockRef ref;
    ref.bid = bidData;
    ref.offset = quint64(offset);
    ref.size = quint32(size);
    if (m_reader.Database().ReadRawBlock(ref, buffer) != store::StoreError::None)
        buffer.clear();
    buffer.append(QByteArray(kMaxBlockBytes - buffer.size(), '\0'));
    qint64 length = size;
    DecodeNodeBlock(buffer, length, qint64(bidData), nullptr);

    CSubnodeTable table;
    ReadSubnodeBlock(qint64(bidSub), table);
    CPropList list;
    ReadPropertyContext(buffer, length, list, &table, nullptr, true);

    if (!m_listGrid || m_viewMode == kContactsViewMode) {
        if (m_cardGrid)
            m_cardGrid->AddCell(FormatContact(list));
        list.Clear();
        return false;
    }

    const ListRowValues values = ReadListRowValues(list, GetWorkFolder());
    if (IsEmptyListRow(values)) {
        list.Clear();
        return false;
    }
    CGridRow row = m_listGrid->CreateRow();
    FillListRow(row, values, nid, bidData, bidSub, quint8(recovered) != 0);

    if (GetItemKind(values.messageClass) == kItemAppointment && m_calendar) {
        const auto read = [&](quint16 id) {
            const std::optional<quint16> storeId = MapNamedId(m_appointmentMap, id);
            return FileTimeToLocal(storeId ? list.GetInteger(*storeId) : 0);
        };
        const std::optional<QDateTime> start = read(kPropAppointmentStart);
        const std::optional<QDateTime> end = read(kPropAppointmentEnd);
        // An appointment without a start has no place in the planner; its row still shows it.
        if (start) {
            CAppointment appointment;
            appointment.allDay = false;
            appointment.start = *start;
            appointment.end = end ? *end : *start;
            appointment.SetFlag(kStartDateFlag, start->date());
            appointment.description = values.subject;
            appointment.background = ColorFromColorRef(quint32(NextAppointmentColour()));
            AppointmentColours().Advance();
            m_calendar->AddAppointment(appointment);
        }
    }

    m_listGrid->AddRow(row);
    list.Clear();
    return true;
}

void CStoreExporter::ShowConvertedMessage(const QString& emlPath)
{
    if (!m_preview)
        return;
    if (m_currentRtfBody.isEmpty())
        m_preview->NavigateTo(emlPath);
    else
        m_preview->ShowRtfFile(m_currentRtfBody);
    QStringList names;
    GetAttachmentNames(emlPath, names);
    m_preview->SetAttachments(names);
    m_preview->SetTo(m_currentTo);
}

void CStoreExporter::ShowConvertedItemText()
{
    const int kind = GetItemKind(m_itemHeader.messageClass);
    if (!HasItemText(kind))
        return;
    if (m_preview)
        m_preview->SetItemText(m_itemHeader.itemText);
    if (kind == kItemAppointment && m_calendar)
        if (const std::optional<QDateTime> start = FileTimeToLocal(m_appointmentStart))
            m_calendar->SetDate(*start);
}
