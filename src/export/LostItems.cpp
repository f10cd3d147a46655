/*
 * Collects the lines that report lost items. The first kListed lines are kept whole; past them
 * only item counts are added up, and Text reports that total after the kept lines.
 */
#include "export/LostItems.h"

QString CLostItems::ItemName(const QString& subject)
{
    if (subject.isEmpty())
        return QStringLiteral("A message without a subject");
    // simplified collapses whitespace, line breaks included. Example: an 81-character name is cut
    // to 80, or to 79 when the 80th is a high surrogate, then an ellipsis is added.
    QString name = subject.simplified();
    if (name.size() > kNameChars) {
        qsizetype cut = kNameChars;
        // A pair of surrogates stays whole.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name = name.left(cut) + QChar(0x2026);
    }
    return QLatin1Char('"') + name + QLatin1Char('"');
}

void CLostItems::AddItem(const QString& subject, const QString& reason)
{
    AddLine(ItemName(subject) + QLatin1String(": ") + reason, 1);
}

void CLostItems::AddLine(const QString& line, qint64 items)
{
    // Once 20 lines are kept, any further line is dropped and only its item count is added; a line
    // given with 0 items then leaves no trace.
    if (m_lines.size() < kListed) {
        m_lines.append(line);
        return;
    }
    m_unlisted += items;
}

QString CLostItems::Text() const
{
    QString text = m_lines.join(QLatin1Char('\n'));
    if (m_unlisted > 0)
        text += QStringLiteral("\n... and %1 more item(s).").arg(m_unlisted);
    return text;
}
