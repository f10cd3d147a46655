#pragma once
// @short The recovery-mode wizard page: automatic analysis, advance scan or (hidden) rebuild, with their help links.

#include <QColor>
#include <QPointer>
#include <QWizardPage>

class CLinkStatic;
class CNotifyStatic;
class QLabel;
class QRadioButton;
class QWizard;

class CDlgFirstPageSelection : public QWizardPage
{
    Q_OBJECT
public:
    enum RecoveryMode { kAutomatic = 0, kRebuild = 1, kAdvanceScan = 2 };
    // Help link numbers sent to the main window.
    static constexpr int kModesHelpLink = 561;
    static constexpr int kAutoModeHelpLink = 562;
    static constexpr int kAdvanceScanHelpLink = 563;
    static constexpr int kRebuildHelpLink = 564;
    /// The wizard buttons the page asks for: Back and Finish.
    static constexpr int PSWIZB_BACK = 0x1;
    static constexpr int PSWIZB_FINISH = 0x4;
    static constexpr int kWizardButtons = PSWIZB_BACK | PSWIZB_FINISH;
    static constexpr const char* kSheetCaption = "Select Recovery Mode";
    /// The page's own background.
    static inline const QColor kPageColor{251, 252, 253};

    explicit CDlgFirstPageSelection(QWidget* parent = nullptr);

    /// The sheet that holds the page: its caption and buttons follow the page when it becomes active.
    void SetSheet(QWizard* sheet);
    QWizard* Sheet() const { return m_sheet; }

    void OnSetActive();
    /// Reads the mode from the radio buttons; finishing is always allowed.
    bool OnWizardFinish();
    bool validatePage() override { return OnWizardFinish(); }
    void OnAutoModeLabel();

    void OnModesHelpLink();
    void OnAutoModeHelpLink();
    void OnAdvanceScanHelpLink();
    void OnRebuildHelpLink();

    /// Set when the page finishes; -1 until then.
    int m_recoveryMode = -1;
    /// The buttons last asked of the sheet.
    int m_wizardButtons = 0;

    QRadioButton* AutomaticRadio() const { return m_automatic; }
    QRadioButton* RebuildRadio() const { return m_rebuild; }
    QRadioButton* AdvanceScanRadio() const { return m_advanceScan; }
    CNotifyStatic* AutomaticLabel() const { return m_automaticLabel; }
    CLinkStatic* Link(int id) const;
    QLabel* Static(int id) const;

private:
    CLinkStatic* m_links[4] = {}; // 1073, 1072, 1071, 1070
    QRadioButton* m_automatic = nullptr;
    QRadioButton* m_rebuild = nullptr;
    QRadioButton* m_advanceScan = nullptr;
    CNotifyStatic* m_automaticLabel = nullptr;
    QPointer<QWizard> m_sheet;
};
