/*
 * Derives dialog base units from a font: the horizontal unit is the rounded average letter width
 * and the vertical unit is the line height, both at least 1.
 */
#include "frame/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52-letter advance divided by 26 is twice the average width, and adding 1 before halving
    // rounds it; for example, an advance of 338 gives 13, then 7.
    m_baseX = std::max(1, (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

QFont CDialogUnits::DialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}
