#pragma once
// @short Converts dialog-template units to pixels from the dialog font, so templates keep their proportions.

#include <QFont>
#include <QRect>

class CDialogUnits
{
public:
    /// Base units from the font's average character width and height.
    explicit CDialogUnits(const QFont& font);

    int X(int units) const { return units * m_baseX / 4; }
    int Y(int units) const { return units * m_baseY / 8; }
    QRect Rect(int x, int y, int width, int height) const { return {X(x), Y(y), X(width), Y(height)}; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

    /// The templates' font: the system's sans-serif face at 8 points.
    static QFont DialogFont();

private:
    int m_baseX;
    int m_baseY;
};
