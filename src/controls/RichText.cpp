/*
 * CRichText and CMdcText are widgets that are only placed in a parent, and both Create methods go
 * through PlaceControl and return true. CRichText stays hidden: SetTextRTF converts its source
 * once and keeps the plain text, which GetText then returns as stored.
 */
#include "controls/RichText.h"

#include "controls/RtfReader.h"

namespace {
void PlaceControl(QWidget* control, const QString& windowName, const QRect& rect, QWidget* parent, int id)
{
    control->setParent(parent);
    control->setObjectName(windowName);
    control->setProperty("controlId", id);
    control->setGeometry(rect);
}
} // namespace

CRichText::CRichText(QWidget* parent) : QWidget(parent)
{
    setVisible(false);
}

bool CRichText::Create(const QString& windowName, const QRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, windowName, rect, parent, id);
    setVisible(false); // only ever used to convert text
    return true;
}

void CRichText::SetTextRTF(const QString& rtf)
{
    // The conversion happens here, so GetText is only a read of the stored result.
    m_text = RtfToPlainText(rtf);
}

QString CRichText::GetText() const
{
    return m_text;
}

CMdcText::CMdcText(QWidget* parent) : QWidget(parent) {}

bool CMdcText::Create(const QString& windowName, const QRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, windowName, rect, parent, id);
    return true;
}
