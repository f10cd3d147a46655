/*
 * Builds a 186 by 90 dialog-unit widget whose only content is the logo in a 107 by 31-unit label
 * at its top left; the rest of its area is not painted.
 */
#include "frame/DlgLogo.h"

#include "frame/DialogUnits.h"

#include <QLabel>

CDlgLogo::CDlgLogo(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgLogo"));
    // The window erases nothing: only its picture paints.
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    resize(du.Size(186, 90));
    auto* picture = new QLabel(this);
    picture->setGeometry(du.Rect(0, 0, 107, 31));
    picture->setPixmap(QPixmap(QStringLiteral(":/images/logo-189.png")));
}
