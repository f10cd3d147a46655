#pragma once
// @short Which part of a folder tree's row a click lands on: only the icon and the label ask for a listing.

/// The parts of a tree row from left to right.
enum class TreeRowPart
{
    Indent,   ///< the indentation with the expand arrow: it opens or closes the folder only
    Icon,
    Label,
    Beyond    ///< the row's empty space after the label
};

/// The part under a click at `x`, for an item whose cell starts at `cellLeft` (right of its arrow),
/// with a decoration `iconWidth` wide (0 when it has none) and a label `labelWidth` wide.
TreeRowPart HitTreeRow(int x, int cellLeft, int iconWidth, int labelWidth);

/// True when a click on that part lists the folder.
inline bool ClickListsFolder(TreeRowPart part)
{
    return part == TreeRowPart::Icon || part == TreeRowPart::Label;
}
