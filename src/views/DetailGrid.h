#pragma once
// @short The card grid: text cards three to a row, each drawn on a card bitmap with its heading.

#include "platform/ItemPanes.h"

#include <QStyledItemDelegate>
#include <QTableWidget>

class CTitleTip;

/// The heading of a card: the value after "FILE UNDER" (and the three characters that follow it) up
/// to the text's first line feed, or to the end when that line feed comes earlier; empty without it.
QString GetCardHeading(const QString& text);

/// Draws one card: the card bitmap at the cell's bottom right, the heading, then the whole text.
class CDetailGridItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CDetailGrid : public QTableWidget, public ICardGrid {
    Q_OBJECT
public:
    static constexpr int kControlId = 500;

    explicit CDetailGrid(QWidget* parent = nullptr);
    ~CDetailGrid() override;

    /// The settings the list pane gives its card grid: three 260-pixel columns, 175-pixel rows,
    /// no headers, one cell selected at a time.
    void ApplyListSettings();

    /// Appends one card; after every third card the grid already holds an empty next row.
    void AddCell(const QString& text) override;
    /// Removes every card and starts again at the first column.
    void RemoveAll() override;

    void SetCardRowHeight(int height);
    int CardRowHeight() const { return m_nCardRowHeight; }
    int CurrentColumn() const { return m_nCurrentColumn; }
    int CurrentRow() const { return m_nCurrentRow; }

    CTitleTip* TitleTip() const { return m_pTitleTip; }
    /// Shows the title tip of the card under a point of the viewport (the list pane's mouse rule).
    void ShowTipAt(const QPoint& viewportPos);

private:
    void AddEmptyRow();

    int m_nCardRowHeight = 20;
    int m_nCurrentColumn = 0;
    int m_nCurrentRow = -1;
    CTitleTip* m_pTitleTip;
};
