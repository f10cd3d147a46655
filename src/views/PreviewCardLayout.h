#pragma once
// @short Where the preview's children go and what its header card paints, computed without a window.

#include <QColor>
#include <QLine>
#include <QList>
#include <QRect>
#include <QString>

class QFontMetrics;

namespace previewcard {

/// Width of the coloured frame around the card, in pixels.
constexpr int kFrameWidth = 7;

/// The least height at which the card is of use: its header lines down to the browser's top (131),
/// five lines of the message and the margin under it.
constexpr int kMinUsableHeight = 131 + 5 * 19 + 14;

/// Item kinds with their own colour (numbers shared with the list and the exporter).
constexpr int kKindNone = -1;
constexpr int kKindMail = 0;
constexpr int kKindJournal = 6;
constexpr int kKindTask = 7;
constexpr int kKindAppointment = 8;
constexpr int kKindContact = 9;
constexpr int kKindStickyNote = 10;
constexpr int kKindDistributionList = 11;

/// Colour of the frame strips for an item kind.
QColor KindColour(int kind);

/// Kinds whose item text takes the left half of the card beside the browser.
bool IsSplitKind(int kind);

/// Rectangles (x, y, width, height) of the view's children.
struct ChildLayout
{
    QRect host;
    QRect attachments;
    QRect textPane;
    QRect caption;
    /// The attachment row was placed; unchanged (and meaningless) for the full-pane layout.
    bool attachmentsRow = false;
};

/// Places the host dialog, the attachment list, the text pane and the caption bar in a cx × cy view;
/// none of them reaches over the frame.
ChildLayout RecalcLayout(bool fullPane, int kind, bool attachments, int cx, int cy);

enum class CardFont { System, Bold, Regular };

/// One text of the card: drawn as a single line from the top left of its rectangle, ellipsis at its
/// end, and nothing of it outside the rectangle.
struct CardText
{
    QRect rect;
    QString text;
    CardFont font = CardFont::Regular;
    QColor colour;
};

struct CardPlan
{
    QColor kindColour;
    QList<QRect> strips;   ///< the four frame strips
    QRect card;            ///< white area with its 1-pixel black outline on its edge
    QLine separator;       ///< grey line, both end points drawn
    QList<CardText> texts; ///< in painting order
};

struct CardFields
{
    QString subject;
    QString from;
    QString to;
    QString date;
};

/// Everything the card paints in a cx × cy view; nothing of a text reaches the frame. A card without
/// an item (kKindNone) draws no labels.
CardPlan PlanCard(int cx, int cy, int kind, bool attachmentsRow, const CardFields& fields);

/// `text` on one line (line breaks become blanks) cut with an ellipsis to fit `width` pixels.
QString ElideSingleLine(const QString& text, const QFontMetrics& metrics, int width);

} // namespace previewcard
