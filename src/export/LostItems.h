#pragma once
// @short The items an export lost, each named with its reason, as the lines the user reads.

#include <QString>
#include <QStringList>
#include <QtGlobal>

/// The items an export did not write, or wrote damaged, in the order they were met: a line for
/// each, naming it and saying why, or one line for a run of items a folder lost together. The
/// first lines of a long list are kept whole, a screenful; of the rest only their items are counted.
class CLostItems
{
public:
    /// Lines kept in full.
    static constexpr int kListed = 20;
    /// Names longer than this are cut in a line, so that each line stays a line.
    static constexpr int kNameChars = 80;

    /// One item, by its subject (or the lack of one), and why it was lost.
    void AddItem(const QString& subject, const QString& reason);
    /// A line that says which items it stands for and why; `items` of them (0 when its items have
    /// a line already).
    void AddLine(const QString& line, qint64 items);

    bool IsEmpty() const { return m_lines.isEmpty() && m_unlisted == 0; }
    const QStringList& Lines() const { return m_lines; }
    /// How many items the lines left out stand for.
    qint64 Unlisted() const { return m_unlisted; }
    /// The lines, one a line, and after them how many more items were lost when lines were left
    /// out; empty when nothing was lost.
    QString Text() const;

    /// How an item is named in a line: its subject in quotes, cut to kNameChars.
    static QString ItemName(const QString& subject);

private:
    QStringList m_lines;
    qint64 m_unlisted = 0;
};
