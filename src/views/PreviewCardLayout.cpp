#include "views/PreviewCardLayout.h"

#include <QFontMetrics>

namespace previewcard {

namespace {
constexpr int b = kFrameWidth;
const QColor kSeparatorColour(192, 192, 192);
const QColor kLabelColour(130, 130, 130);
// Tops of the card's lines; the attachment list starts at x 114.
constexpr int kFromTop = 41;
constexpr int kToTop = 60;
constexpr int kToBottom = 76;
constexpr int kAttachmentsTop = 76;
constexpr int kAttachmentsLineHeight = 20;
constexpr int kAttachmentListLeft = 114;

// Windows-style rectangles may come out inverted in a tiny view; a child then gets no room.
QRect Box(int x, int y, int w, int h)
{
    return QRect(x, y, qMax(0, w), qMax(0, h));
}

// The white inside of the card's outline.
QRect Inside(int cx, int cy)
{
    return Box(b + 1, b + 1, cx - 2 * b - 2, cy - 2 * b - 2);
}

// `r` cut where it would reach past the bottom or right of `inside`; in a view too low or narrow for
// the card, a child or a line of text then loses its part over the frame.
QRect Within(QRect r, const QRect& inside)
{
    return Box(r.x(), r.y(), qMin(r.right(), inside.right()) - r.x() + 1, qMin(r.bottom(), inside.bottom()) - r.y() + 1);
}
}

QColor KindColour(int kind)
{
    switch (kind) {
    case kKindJournal: return QColor(0, 128, 0);
    case kKindTask: return QColor(255, 85, 85);
    case kKindAppointment: return QColor(80, 80, 255);
    case kKindContact: return QColor(255, 191, 128);
    case kKindStickyNote: return QColor(255, 255, 128);
    default: return QColor(133, 133, 133);
    }
}

bool IsSplitKind(int kind)
{
    return kind == kKindJournal || kind == kKindTask || kind == kKindAppointment
        || kind == kKindContact || kind == kKindDistributionList;
}

ChildLayout RecalcLayout(bool fullPane, int kind, bool attachments, int cx, int cy)
{
    ChildLayout l;
    if (fullPane) {
        l.host = Box(2 * b, 2 * b, cx - 4 * b, cy - 4 * b);
        return l;
    }
    const int g = IsSplitKind(kind) ? cx / 2 + b : 2 * b;
    l.attachmentsRow = attachments;
    if (attachments) {
        l.host = Box(g, 131, cx - 14 - g, cy - 145);
        l.attachments = Within(Box(114, 75, cx - 128, 35), Inside(cx, cy));
        l.textPane = Box(14, 131, g - 14, cy - 145);
    } else {
        l.host = Box(g, 130, cx - 14 - g, cy - 144);
        l.textPane = Box(14, 110, g - 14, cy - 124);
    }
    return l;
}

CardPlan PlanCard(int cx, int cy, int kind, bool attachmentsRow, const CardFields& f)
{
    CardPlan p;
    p.kindColour = KindColour(kind);
    p.strips = { Box(0, 0, b, cy), Box(0, 0, cx, b), Box(cx - b, 0, b, cy), Box(0, cy - b, cx, b) };
    p.card = Box(b, b, cx - 2 * b, cy - 2 * b);
    const int y = attachmentsRow ? 115 : 95;
    // The line runs from 2b up to, but not including, cx - 2b.
    p.separator = QLine(2 * b, y, cx - 2 * b - 1, y);

    // Each text keeps to its own line of the card, so that a tall one (a larger script, stacked
    // accents) never reaches the line below it.
    const QColor black(Qt::black);
    // A card that shows no item (a listing has just begun) has no labels to stand by empty values.
    const bool item = kind != kKindNone;
    p.texts.append({ Box(3 * b, 3 * b, cx - 6 * b, kFromTop - 3 * b), f.subject, CardFont::System, black });
    if (attachmentsRow && item)
        p.texts.append({ Box(21, kAttachmentsTop, kAttachmentListLeft - 21, kAttachmentsLineHeight),
                         QStringLiteral("Attachments:"), CardFont::Bold, kLabelColour });
    if (item)
        p.texts.append({ Box(21, kToTop, 51 - 21, kToBottom - kToTop), QStringLiteral("To:"), CardFont::Bold, kLabelColour });
    p.texts.append({ Box(51, kToTop, cx - 72, kToBottom - kToTop), f.to, CardFont::Regular, black });
    p.texts.append({ Box(21, kFromTop, cx - 242, kToTop - kFromTop), f.from, CardFont::Regular, black });
    p.texts.append({ Box(cx - 221, kFromTop, 200, kToTop - kFromTop), f.date, CardFont::Regular, black });
    const QRect inside = Inside(cx, cy);
    for (CardText& t : p.texts)
        t.rect = Within(t.rect, inside);
    return p;
}

QString ElideSingleLine(const QString& text, const QFontMetrics& metrics, int width)
{
    if (width <= 0)
        return QString();
    QString line = text;
    for (QChar& c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return metrics.elidedText(line, Qt::ElideRight, width);
}

} // namespace previewcard
