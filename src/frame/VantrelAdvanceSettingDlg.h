#pragma once
// @short The Settings dialog: five options, each kept as "CheckN" in its own profile section.

#include <QDialog>

class QCheckBox;

/// Profile section and value of option n (1 to 5); option 1 is also the "Recurse sub folders" option.
QString VantrelSettingSection(int n);
QString VantrelSettingEntry(int n);

class CVantrelAdvanceSettingDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CVantrelAdvanceSettingDlg(QWidget* parent = nullptr);

    /// Options 1 to 5; set before the run.
    bool m_options[5] = {false, false, false, false, false};

    /// The box of option n (1 to 5).
    QCheckBox* OptionBox(int n) const { return m_boxes[n - 1]; }

    void OnInitDialog();
    /// Reads the boxes into the options, writes "Check1" to "Check5" and ends with IDOK.
    void OnOK();

    int exec() override;


private:
    QCheckBox* m_boxes[5] = {};
};
