/*
 * Builds one list-mode grid row from a store message and hands out colours for appointments.
 * ReadListRowValues gathers importance, flags, class, subject parts, sender and delivery text.
 * IsEmptyListRow decides whether the message is skipped, and FillListRow writes text, images, ids
 * and colours into the row's cells. Appointment colours come from one process-wide
 * CAppointmentColourRun: Next reads the current colour and Advance moves it on, so a caller calls
 * Advance after using a colour.
 */
#include "export/ListModeRows.h"

#include "export/ItemRecords.h"
#include "export/SenderText.h"
#include "store/PropList.h"

namespace {

constexpr quint16 kPropImportance = 0x0017;
constexpr quint16 kPropMessageClass = 0x001A;
constexpr quint16 kPropSubject = 0x0037;
constexpr quint16 kPropSubjectPrefix = 0x003D;
constexpr quint16 kPropDeliveryTime = 0x0E06;
constexpr quint16 kPropMessageFlags = 0x0E07;

constexpr qint32 kFlagRead = 0x01;
constexpr qint32 kFlagHasAttachments = 0x10;

// Cell images: the item kinds keep their own numbers; these are the others a row uses.
constexpr int kImageUnread = 0;
constexpr int kImageRead = 1;
constexpr int kImageHighImportance = 2;
constexpr int kImageLowImportance = 3;
constexpr int kImageAttachment = 5;

// Text colour covers cells 3 to 8 and the unread background covers cells 1 to 7, including the
// numbered cells that lie between.
constexpr int kFirstTextCell = kCellFrom;
constexpr int kLastTextCell = kCellStatus;
constexpr int kFirstUnreadCell = kCellKind;
constexpr int kLastUnreadCell = kCellDelivery;

} // namespace

ListRowValues ReadListRowValues(const CPropList& list, const QString& workFolder)
{
    ListRowValues v;
    // GetLong gives a value exactly 4 bytes long, else 0.
    v.importance = list.GetLong(kPropImportance);
    v.messageFlags = list.GetLong(kPropMessageFlags);
    v.messageClass = list.GetString(kPropMessageClass);
    v.subject = list.GetString(kPropSubject, true);
    v.subjectPrefix = list.GetString(kPropSubjectPrefix);
    v.from = GetSenderText(list, workFolder);
    v.deliveryTime = list.GetTimeText(kPropDeliveryTime, false);
    return v;
}

// Subject and prefix count together, so a prefix alone keeps the row.
bool IsEmptyListRow(const ListRowValues& values)
{
    return values.from.isEmpty() && (values.subjectPrefix + values.subject).isEmpty() && values.deliveryTime.isEmpty();
}

void FillListRow(CGridRow& row, const ListRowValues& values, quint64 nid, quint64 bidData, quint64 bidSub,
                 bool recovered)
{
    // Each setter checks the cell pointer first, so a column that GetItem does not return is left
    // alone.
    const auto cell = [&row](int column) -> CGridItem* { return row.GetItem(column); };
    const auto setText = [&](int column, const QString& text) {
        if (CGridItem* c = cell(column))
            c->text = text;
    };
    const auto setImage = [&](int column, int image) {
        if (CGridItem* c = cell(column))
            c->image = image;
    };
    const auto setPayload = [&](int column, quint64 value) {
        if (CGridItem* c = cell(column))
            c->payload = value;
    };

    const int kind = GetItemKind(values.messageClass);
    const bool read = (values.messageFlags & kFlagRead) != 0;

    setText(kCellFrom, values.from);
    setText(kCellSubject, values.subjectPrefix + values.subject);
    setText(kCellDelivery, values.deliveryTime);
    // Mail shows its read or unread image; every other kind uses its kind number as its image,
    // e.g. a task uses image 7.
    setImage(kCellKind, kind == kItemMail ? (read ? kImageRead : kImageUnread) : kind);

    setPayload(kCellNodeId, nid);
    setPayload(kCellDataBlock, bidData);
    setPayload(kCellSubnodeBlock, bidSub);

    for (int column = kFirstTextCell; column <= kLastTextCell; ++column)
        if (CGridItem* c = cell(column))
            c->textColour = recovered ? kRecoveredTextColour : QColor(Qt::black);
    if (recovered)
        setText(kCellStatus, QString::fromLatin1(kLostDeletedText));

    if (values.messageFlags & kFlagHasAttachments)
        setImage(kCellAttachment, kImageAttachment);
    if (!read)
        for (int column = kFirstUnreadCell; column <= kLastUnreadCell; ++column)
            if (CGridItem* c = cell(column))
                c->backColour = kUnreadBackColour;
    // Importance 0 shows the low image and 2 the high one; 1 or any other value leaves the cell
    // without an image.
    if (values.importance == 0)
        setImage(kCellImportance, kImageLowImportance);
    else if (values.importance == 2)
        setImage(kCellImportance, kImageHighImportance);
}

// Next does not move the run, so two calls without Advance give the same colour. Stepping 7000
// from 10, the last colour at or below 0xFFFFFF (16777215) is 16772010. The next, 16779010, is
// replaced by 30, and the run goes on from there.
int CAppointmentColourRun::Next()
{
    if (m_colour > kLast)
        m_colour = kWrapped;
    return m_colour;
}

CAppointmentColourRun& AppointmentColours()
{
    // Built on first use and shared by every caller, so the run continues across folders for the
    // life of the process.
    static CAppointmentColourRun run;
    return run;
}

int NextAppointmentColour()
{
    return AppointmentColours().Next();
}
