/*
 * Draws a tree widget's rows in bold when their hidden second column holds "..". It does this by
 * installing a delegate that asks GetCellFont for each cell's font.
 */
#include "views/ItemTypeListCtrl.h"

#include <QStyledItemDelegate>

namespace {
class CellFontDelegate : public QStyledItemDelegate
{
public:
    explicit CellFontDelegate(CItemTypeListCtrl* list)
        : QStyledItemDelegate(list), m_list(list)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The font is set after the base class has filled the option, so it overrides any font
        // role the model supplies.
        option->font = m_list->GetCellFont(index);
    }

private:
    CItemTypeListCtrl* m_list;
};
}

CItemTypeListCtrl::CItemTypeListCtrl(QWidget* parent)
    : QTreeWidget(parent)
{
    setItemDelegate(new CellFontDelegate(this));
}

QFont CItemTypeListCtrl::GetCellFont(const QModelIndex& index) const
{
    QFont f = font();
    // Every column looks at column 1 of its own row, so a marked row is bold across its whole
    // width.
    if (index.sibling(index.row(), 1).data().toString() == QLatin1String("..")) {
        f.setBold(true);
    }
    return f;
}
