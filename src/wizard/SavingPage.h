#pragma once
// @short What the four save-wizard pages share: the light-blue page, dialog-unit placing, the bold
// font, the hidden help links and the way back to the sheet.

#include "frame/DialogUnits.h"

#include <QWizardPage>

class CLinkStatic;
class CMelkoPropSheet;
class QLabel;

class CSavingPage : public QWizardPage
{
    Q_OBJECT
public:
    /// `templateSize` is the page's size in dialog units.
    explicit CSavingPage(const QSize& templateSize, QWidget* parent = nullptr);

    /// Set when the sheet adds the page.
    void SetSheet(CMelkoPropSheet* sheet) { m_sheet = sheet; }
    CMelkoPropSheet* Sheet() const { return m_sheet; }

    /// Runs every time the page becomes the sheet's active page: the caption and the texts.
    virtual void OnSetActive();

    /// Tells the main window that a help link of the page was clicked.
    void OnHelpLink();

    QLabel* Heading() const { return m_heading; }
    QLabel* Help1() const { return m_help1; }
    QLabel* Help2() const { return m_help2; }

    /// Link number that the pages' help links send.
    static constexpr int kHelpLinkNumber = 560;

protected:
    /// A text of the page at a place in dialog units; headings and labels of choices are bold.
    QLabel* AddText(int x, int y, int width, int height, const QString& text, bool bold);
    QFont BoldFont() const;
    const CDialogUnits& Units() const { return m_units; }

    QLabel* m_heading = nullptr;
    QLabel* m_help1 = nullptr;
    QLabel* m_help2 = nullptr;

private:
    CMelkoPropSheet* m_sheet = nullptr;
    CDialogUnits m_units;
    /// The templates' hidden links (1071, 1070, 1065).
    CLinkStatic* m_links[3] = {};
};
