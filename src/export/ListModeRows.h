#pragma once
// @short What a store message shows as a row of the list-mode grid (its values, the skip rule, its
// cells and colours) and the run of colours appointments get in the planner.

#include "platform/GridCtrl.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

class CPropList;

/// Cells of a list-mode row; a grid for list mode needs at least kListModeColumns columns.
enum ListModeCell {
    kCellImportance = 0,
    kCellKind = 1,
    kCellAttachment = 2,
    kCellFrom = 3,
    kCellSubject = 4,
    kCellNodeId = 6,
    kCellDelivery = 7,
    kCellStatus = 8,
    kCellDataBlock = 9,
    kCellSubnodeBlock = 10,
    kListModeColumns = 11
};

/// The text a recovered message shows in its status cell.
inline constexpr const char* kLostDeletedText = "Lost/Deleted";
/// Text of a recovered message's cells; every other message's text is black.
inline const QColor kRecoveredTextColour = ColorFromColorRef(0x0000FF);
/// Background of an unread message's cells.
inline const QColor kUnreadBackColour = ColorFromColorRef(0xF5F5F5);

/// The few values a row shows, read with large values left out.
struct ListRowValues {
    qint32 importance = 0;
    qint32 messageFlags = 0;
    QString messageClass;
    QString subject; // without its prefix
    QString subjectPrefix;
    QString from;
    QString deliveryTime; // display text
};

/// Reads the row's values; the sender follows GetSenderText, with headers parsed in `workFolder`.
ListRowValues ReadListRowValues(const CPropList& list, const QString& workFolder);

/// The skip rule: a message with no sender, no subject and no delivery time gets no row.
bool IsEmptyListRow(const ListRowValues& values);

/// Fills a new row: images for importance, kind, read state and attachments; From, prefixed subject
/// and delivery time; the node, data block and subnode block ids carried in cells 6, 9 and 10; red
/// text and "Lost/Deleted" for a recovered message, black text otherwise; a grey background for an
/// unread one. Cells the row lacks are left out.
void FillListRow(CGridRow& row, const ListRowValues& values, quint64 nid, quint64 bidData, quint64 bidSub,
                 bool recovered);

/// Colours (COLORREF values) for successive appointments: 10, 7010, 14010, ... and, once past
/// 0xFFFFFF, 30, 7030, ...
class CAppointmentColourRun
{
public:
    /// The colour for the next appointment (wrapping first when the run has passed 0xFFFFFF).
    int Next();
    /// Moves on once the colour was used.
    void Advance() { m_colour += kStep; }

    static constexpr int kFirst = 10;
    static constexpr int kStep = 7000;
    static constexpr int kLast = 0xFFFFFF;
    static constexpr int kWrapped = 30;

private:
    int m_colour = kFirst;
};

/// The process's run of appointment colours, which lasts as long as the program.
CAppointmentColourRun& AppointmentColours();
/// The colour for the next appointment of the process's run.
int NextAppointmentColour();
