/*
 * Builds what every save-wizard page shares: the dialog-unit converter for the dialog font, a
 * minimum size from the page's template size, three hidden help links and text placement. Help
 * clicks go through the sheet set by AddPage to that sheet's parent window.
 */
#include "wizard/SavingPage.h"

#include "controls/LinkStatic.h"
#include "frame/FrameColors.h"
#include "frame/FrameMessages.h"
#include "wizard/MelkoPropSheet.h"

#include <QCoreApplication>
#include <QLabel>

CSavingPage::CSavingPage(const QSize& templateSize, QWidget* parent)
    : QWizardPage(parent)
    , m_units(CDialogUnits::DialogFont())
{
    setFont(CDialogUnits::DialogFont());
    // The template size in dialog units becomes the minimum size in pixels, which the sheet then
    // widens to the size of its largest page.
    setMinimumSize(m_units.Size(templateSize.width(), templateSize.height()));
    PaintCaptionBlue(this);

    const QString texts[3] = {QStringLiteral("Help"), QStringLiteral("Help"),
                              QStringLiteral("To know more about this step, please click here.")};
    for (int i = 0; i < 3; ++i) {
        // All three links report the same link number, whichever one is clicked.
        m_links[i] = new CLinkStatic(texts[i], this);
        m_links[i]->hide();
        connect(m_links[i], &CLinkStatic::clicked, this, &CSavingPage::OnHelpLink);
    }
}

void CSavingPage::OnSetActive()
{
}

void CSavingPage::OnHelpLink()
{
    // Before SetSheet, or when the sheet has no parent, a click sends nothing.
    QWidget* mainWindow = m_sheet ? m_sheet->parentWidget() : nullptr;
    if (!mainWindow)
        return;
    CFrameMessage message(WM_HELP_LINK, kHelpLinkNumber, 0);
    QCoreApplication::sendEvent(mainWindow, &message);
}

QLabel* CSavingPage::AddText(int x, int y, int width, int height, const QString& text, bool bold)
{
    auto* label = new QLabel(text, this);
    label->setGeometry(m_units.Rect(x, y, width, height));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (bold)
        label->setFont(BoldFont());
    return label;
}

QFont CSavingPage::BoldFont() const
{
    // A copy of the page font, so the bold text keeps the dialog font's family and size.
    QFont bold = font();
    bold.setBold(true);
    return bold;
}
