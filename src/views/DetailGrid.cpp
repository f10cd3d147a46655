/*
 * Lays out text cards three to a row in a table widget and paints each one over a card bitmap.
 * AddCell fills the current row column by column and opens a new empty row as soon as the third
 * column is filled, so rowCount() counts that trailing empty row too. RemoveAll puts the cursor
 * back at row -1, so the next AddCell opens the first row again. The delegate draws the heading
 * that GetCardHeading extracts and then the text's lines, and ShowTipAt shows a card's whole text
 * in the title tip the grid owns.
 */
#include "views/DetailGrid.h"

#include "views/ListImages.h"
#include "views/TitleTip.h"

#include <QHeaderView>
#include <QPainter>

// The heading begins 13 characters after the marker: its ten characters plus three more. For
// example, "FILE UNDER : Taxes\nbody" gives i = 0 and j = 18, so the result is mid(13, 5), which
// is "Taxes". The qMax keeps the length at zero when the line feed falls inside those 13
// characters.
QString GetCardHeading(const QString& text)
{
    const qsizetype i = text.indexOf(QLatin1String("FILE UNDER"));
    if (i < 0)
        return QString();
    const qsizetype j = text.indexOf(QLatin1Char('\n'));
    if (j > i)
        return text.mid(i + 13, qMax<qsizetype>(0, j - i - 13));
    return text.mid(i + 13);
}

void CDetailGridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    // A selected cell uses the other card bitmap. When no bitmap loads, nothing is drawn for the
    // cell, not even its text.
    const QPixmap card = CardBitmap(option.state & QStyle::State_Selected);
    if (card.isNull())
        return;
    const QRect r = option.rect;
    painter->save();
    // The card's right edge lines up with the cell's right edge, and its bottom edge sits one
    // pixel below the cell.
    painter->drawPixmap(r.right() + 1 - card.width(), r.bottom() + 2 - card.height(), card);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(Qt::black);
    const QRect headingRect(QPoint(r.left() + 50, r.top() + 30), r.bottomRight());
    painter->drawText(headingRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QFontMetrics(bold).elidedText(GetCardHeading(text), Qt::ElideRight, headingRect.width()));
    painter->setFont(option.font);
    // The body starts 30 pixels below the heading and keeps 15 pixels clear at the right and 10 at
    // the bottom. It repeats the whole text, including the "FILE UNDER" line.
    const QRect body(QPoint(r.left() + 50, r.top() + 60), QPoint(r.right() - 15, r.bottom() - 10));
    const QFontMetrics fm(option.font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int y = body.top();
    for (qsizetype n = 0; n < lines.size() && y < body.bottom(); ++n) {
        QString line = lines.at(n);
        // When the line after this one would not fit and more lines remain, this line gets an
        // ellipsis to show where the text is cut.
        if (y + 2 * fm.height() > body.bottom() && n + 1 < lines.size())
            line += QStringLiteral("\u2026"); // the text is cut here
        painter->drawText(QRect(body.left(), y, body.width(), fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                          fm.elidedText(line, Qt::ElideRight, body.width()));
        y += fm.height();
    }
    painter->restore();
}

CDetailGrid::CDetailGrid(QWidget* parent)
    : QTableWidget(parent)
    , m_pTitleTip(new CTitleTip)
{
    setItemDelegate(new CDetailGridItemDelegate(this));
    // The tip is created against the grid. The destructor destroys its window before deleting it.
    m_pTitleTip->Create(this);
}

CDetailGrid::~CDetailGrid()
{
    m_pTitleTip->DestroyWindow();
    delete m_pTitleTip;
}

void CDetailGrid::ApplyListSettings()
{
    setFrameShape(QFrame::Box);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setColumnCount(3);
    for (int c = 0; c < 3; ++c)
        setColumnWidth(c, 260);
    SetCardRowHeight(175);
    setMouseTracking(true);
}

void CDetailGrid::SetCardRowHeight(int height)
{
    m_nCardRowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
    // Rows that already exist take the new height as well, not just rows added later.
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
}

void CDetailGrid::AddEmptyRow()
{
    // Moves the fill cursor to column 0 of a new last row, which stays empty until cards are
    // added.
    m_nCurrentColumn = 0;
    m_nCurrentRow = rowCount();
    insertRow(m_nCurrentRow);
    setRowHeight(m_nCurrentRow, m_nCardRowHeight);
}

void CDetailGrid::AddCell(const QString& text)
{
    // This is the first card since construction or since RemoveAll.
    if (m_nCurrentRow < 0)
        AddEmptyRow();
    setItem(m_nCurrentRow, m_nCurrentColumn, new QTableWidgetItem(text));
    // After the third card the next row already exists. For example, three cards leave rowCount()
    // at 2, with the cursor at (1, 0).
    if (++m_nCurrentColumn == 3)
        AddEmptyRow();
}

void CDetailGrid::RemoveAll()
{
    setRowCount(0);
    m_nCurrentRow = -1;
    m_nCurrentColumn = 0;
}

void CDetailGrid::ShowTipAt(const QPoint& viewportPos)
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    // Any tip already showing is hidden first. The rectangle is the cell's rectangle moved from
    // viewport coordinates into the grid's coordinates.
    m_pTitleTip->Hide();
    // The tip's coordinates are the grid's client area, which the viewport fills.
    m_pTitleTip->Show(visualRect(index).translated(viewport()->pos()), text, 100);
}
