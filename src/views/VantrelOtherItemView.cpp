/*
 * Hosts one CDlgOtherItemTypes panel, created with the view, and keeps it covering the whole
 * widget on every resize.
 */
#include "views/VantrelOtherItemView.h"

#include "views/DlgOtherItemTypes.h"

CVantrelOtherItemView::CVantrelOtherItemView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CVantrelOtherItemView"));
    OnCreate();
}

CVantrelOtherItemView::~CVantrelOtherItemView()
{
    delete m_panel;
}

bool CVantrelOtherItemView::OnCreate()
{
    m_panel = new CDlgOtherItemTypes(this);
    m_panel->show();
    return true;
}

void CVantrelOtherItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel fills the view from its top-left corner.
    if (m_panel)
        m_panel->setGeometry(0, 0, width(), height());
}
