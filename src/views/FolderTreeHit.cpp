#include "views/FolderTreeHit.h"

namespace {
// Room the style leaves around the decoration and the text of an item.
constexpr int kIconMargin = 8;
constexpr int kLabelMargin = 6;
}

TreeRowPart HitTreeRow(int x, int cellLeft, int iconWidth, int labelWidth)
{
    if (x < cellLeft)
        return TreeRowPart::Indent;
    const int iconRight = cellLeft + (iconWidth > 0 ? iconWidth + kIconMargin : 0);
    if (x < iconRight)
        return TreeRowPart::Icon;
    return x <= iconRight + labelWidth + kLabelMargin ? TreeRowPart::Label : TreeRowPart::Beyond;
}
