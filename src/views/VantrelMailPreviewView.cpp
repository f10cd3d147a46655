/*
 * Builds the preview pane's children (the browser host, an unseen note label, the attachment list
 * and a read-only text pane) and paints the header card behind them. The setters store the card's
 * texts and item kind and repaint. SetHeader, SetAttachments, NavigateTo, ShowRtfFile and every
 * resize go through RecalcLayout, which asks previewcard::RecalcLayout for the child rectangles
 * from the full-pane flag, the item kind and the attachment flag. Painting asks
 * previewcard::PlanCard for strips, card, separator and texts and draws only those. The card's
 * attachment row follows m_attachmentsLayout, which changes only while the pane is not in
 * full-pane mode.
 */
#include "views/VantrelMailPreviewView.h"

#include "views/AttachmentListCtrl.h"
#include "views/PreviewCardLayout.h"
#include "views/PreviewNotes.h"
#include "views/PreviewPages.h"
#include "views/SystemImageList.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>

namespace {
const QColor kSeparatorColour(192, 192, 192);

// Maps a card font kind onto the application font: System is bold and one point larger, Bold is
// only bold, and Regular is unchanged. With a 9 pt application font, System gives 10 pt bold.
QFont CardFontFor(previewcard::CardFont which)
{
    QFont font = QApplication::font();
    switch (which) {
    case previewcard::CardFont::System:
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() + 1);
        break;
    case previewcard::CardFont::Bold:
        font.setBold(true);
        break;
    case previewcard::CardFont::Regular:
        break;
    }
    return font;
}
}

CVantrelMailPreviewView::CVantrelMailPreviewView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelMailPreviewView"));
    // The card paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The children are made here, before any resize event can reach resizeEvent, which places all
    // of them without null checks.
    OnCreate();
}

CVantrelMailPreviewView::~CVantrelMailPreviewView() = default;

bool CVantrelMailPreviewView::OnCreate()
{
    m_previewPane = new CDlgMailPreviewPane(this);
    m_previewPane->show();

    // The note is never seen: every layout gives its bar no size.
    m_caption = new QLabel(QString::fromLatin1(kActiveContentNote), this);
    m_caption->setObjectName(QStringLiteral("caption%1").arg(IDC_CAPTION));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(QStringLiteral("background: rgb(255,255,166); color: black; border: 1px solid black"));
    // The note keeps a zero size until a layout gives it l.caption.
    m_caption->setGeometry(0, 0, 0, 0);

    m_attachmentList = new CAttachmentListCtrl(this);
    m_attachmentList->setObjectName(QStringLiteral("attachments"));
    // This is only a starting size; the first RecalcLayout replaces it.
    m_attachmentList->setGeometry(10, 10, 390, 190);
    // SetAttachments takes its icons from this list by the indices that
    // CSystemImageList::GetIconIndex returns.
    m_imageList = CSystemImageList().GetImageList(true);

    m_textPane = new QTextEdit(this);
    m_textPane->setObjectName(QStringLiteral("textPane"));
    m_textPane->setReadOnly(true);
    // Like a rich edit control, its scroll bars show only when its text needs them.
    m_textPane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textPane->setFont(QApplication::font());
    m_textPane->setGeometry(10, 10, 90, 90);
    return true;
}

void CVantrelMailPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Uses the stored attachment flag, so resizing keeps the attachment row that the current item
    // has.
    RecalcLayout(m_attachmentsPresent, width(), height());
}

void CVantrelMailPreviewView::RecalcLayout(bool attachments, int cx, int cy)
{
    const previewcard::ChildLayout l =
        previewcard::RecalcLayout(m_fullPaneLayout, m_itemKind, attachments, cx, cy);
    // While a full-pane page is shown, the card's attachment row keeps the value from the last
    // layout that was not full-pane.
    if (!m_fullPaneLayout)
        m_attachmentsLayout = l.attachmentsRow;
    m_previewPane->setGeometry(l.host);
    m_attachmentList->setGeometry(l.attachments);
    m_textPane->setGeometry(l.textPane);
    m_caption->setGeometry(l.caption);
}

void CVantrelMailPreviewView::SetHeader(const QString& from, const QString& subject, int itemKind)
{
    m_from = from;
    m_subject = subject;
    m_itemKind = itemKind;
    // A new item starts without attachments; its row appears only after SetAttachments reports
    // names.
    m_attachmentsPresent = false;
    RecalcLayout(false, width(), height());
    update();
}

void CVantrelMailPreviewView::SetTo(const QString& text)
{
    m_to = text;
    update();
}

void CVantrelMailPreviewView::SetDate(const QString& text)
{
    m_date = text;
    update();
}

void CVantrelMailPreviewView::SetAttachments(const QStringList& names)
{
    m_attachmentList->clear();
    CSystemImageList images;
    for (const QString& name : names) {
        const QString shown = AttachmentDisplayName(name);
        const int index = images.GetIconIndex(shown, true);
        // Each name is inserted at row 0, so the last name given is listed first. For [a.pdf,
        // b.doc] the list shows b.doc, then a.pdf. The icon is looked up by the shown name, not by
        // the raw name.
        m_attachmentList->insertItem(0, new QListWidgetItem(m_imageList->Icon(index), shown));
    }
    // An empty list gives no attachment row. The layout takes the flag as its argument, so the
    // member can be set afterwards.
    const bool any = !names.isEmpty();
    RecalcLayout(any, width(), height());
    m_attachmentsPresent = any;
}

void CVantrelMailPreviewView::NavigateTo(const QString& path)
{
    // The page rule looks at the lower-cased path; the browser gets the real one, which alone
    // names the file on a file system that tells case apart.
    m_fullPaneLayout = IsFullPanePage(path);
    RecalcLayout(m_attachmentsPresent, width(), height());
    m_previewPane->ShowHtmlFile(path);
}

void CVantrelMailPreviewView::ShowRtfFile(const QString& path)
{
    // RTF files never use the full-pane layout.
    m_fullPaneLayout = false;
    RecalcLayout(m_attachmentsPresent, width(), height());
    m_previewPane->ShowRtfFile(path);
}

void CVantrelMailPreviewView::SetItemText(const QString& text)
{
    // Plain text: any markup in the field list is shown as it stands.
    m_textPane->setPlainText(text);
}

void CVantrelMailPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnDraw(painter);
}

void CVantrelMailPreviewView::OnDraw(QPainter& painter)
{
    m_frameWidth = previewcard::kFrameWidth;
    const previewcard::CardPlan plan = previewcard::PlanCard(
        width(), height(), m_itemKind, m_attachmentsLayout, { m_subject, m_from, m_to, m_date });
    // The strips around the card take the colour of the item's kind.
    for (const QRect& strip : plan.strips)
        painter.fillRect(strip, plan.kindColour);
    if (!plan.card.isEmpty()) {
        painter.fillRect(plan.card, Qt::white);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one pixel because a one-pixel outline spans width+1 pixels;
        // this keeps the border inside plan.card.
        painter.drawRect(plan.card.adjusted(0, 0, -1, -1));
    }
    // A separator whose end lies left of its start is not drawn.
    if (plan.separator.x2() >= plan.separator.x1()) {
        painter.setPen(QPen(kSeparatorColour, 1));
        painter.drawLine(plan.separator);
    }
    // With an opaque white background, each text's glyph cells are filled white over whatever the
    // card painted there.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    for (const previewcard::CardText& t : plan.texts) {
        // Texts with an empty rectangle or no text are skipped before any font is set up.
        if (t.rect.width() <= 0 || t.rect.height() <= 0 || t.text.isEmpty())
            continue;
        const QFont font = CardFontFor(t.font);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(t.colour);
        // The text is cut to one line that fits the rectangle's width.
        const QString line = previewcard::ElideSingleLine(t.text, metrics, t.rect.width());
        // On the card font's own baseline, whatever fonts its letters come from, and clipped to
        // the text's line of the card.
        painter.save();
        painter.setClipRect(t.rect);
        painter.drawText(QPoint(t.rect.left(), t.rect.top() + metrics.ascent()), line);
        painter.restore();
    }
}
