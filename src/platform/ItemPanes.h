#pragma once
// @short The card grid and the item preview as an exporter in list mode reaches them.

#include <QString>
#include <QStringList>

/// Text cards laid out in rows.
class ICardGrid
{
public:
    virtual ~ICardGrid() = default;
    virtual void AddCell(const QString& text) = 0;
    /// Removes every card; the next one starts a new first row.
    virtual void RemoveAll() = 0;
};

/// A pane that shows one item: its message or RTF body, attachment names, recipients and field list.
class IItemPreview
{
public:
    virtual ~IItemPreview() = default;
    virtual void NavigateTo(const QString& path) = 0;
    virtual void ShowRtfFile(const QString& path) = 0;
    virtual void SetAttachments(const QStringList& names) = 0;
    virtual void SetTo(const QString& text) = 0;
    virtual void SetItemText(const QString& text) = 0;
};
