/*
 * Places a plain widget under a parent with a name, a controlId property and a geometry; Create
 * always returns true.
 */
#include "controls/MdcText.h"

CMdcText::CMdcText(QWidget* parent) : QWidget(parent) {}

bool CMdcText::Create(const QString& windowName, const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setObjectName(windowName);
    setProperty("controlId", id);
    setGeometry(rect);
    return true;
}
