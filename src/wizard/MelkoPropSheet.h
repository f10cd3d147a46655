#pragma once
// @short The save wizard's sheet: four pages on a QWizard, the page order and the help link below.

#include "wizard/ExportOptions.h"

#include <QPointer>
#include <QWizard>

class CLinkStatic;
class CSavingPage;

class CMelkoPropSheet : public QWizard
{
    Q_OBJECT
public:
    /// What DoModal answers when Finish was accepted.
    static constexpr int ID_WIZFINISH = 12325;
    static constexpr int kHelpLinkId = 1071;
    /// Link number that the sheet's help link sends to the main window.
    static constexpr int kHelpLinkNumber = 563;

    CMelkoPropSheet(const QString& title, QWidget* parent, int startPage);
    ~CMelkoPropSheet() override;

    /// Adds the next page; pages are numbered in the order they are added. The page stays its
    /// caller's: the sheet lets go of it when it is destroyed.
    void AddPage(CSavingPage* page);
    /// Runs the wizard modally: ID_WIZFINISH when Finish was accepted, IDCANCEL otherwise.
    int DoModal();

    /// The application's save choices that the pages keep up to date; the sheet's own when none
    /// were given.
    void SetSaveChoices(CSaveChoices* choices) { m_choices = choices ? choices : &m_ownChoices; }
    CSaveChoices& SaveChoices() const { return *m_choices; }

    /// The choices of the four pages, as the exporter takes them.
    ExportOptions Options() const;

    CLinkStatic* HelpLink() const { return m_helpLink; }
    void OnHelpLink();

    int nextId() const override;

    /// Written by pages 0 and 1 when Next is pressed; read by pages 1 and 3 and by the page order.
    quint8 m_outputFamily = 0;
    quint8 m_store = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnPageChanged(int id);

    int m_startPage;
    QList<QPointer<CSavingPage>> m_pages;
    QSize m_pageSize;
    CLinkStatic* m_helpLink = nullptr;
    CSaveChoices m_ownChoices;
    CSaveChoices* m_choices = &m_ownChoices;
};
