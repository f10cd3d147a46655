#pragma once
// @short The Advance Settings dialog with its one option, "Recurse sub folders".

#include <QDialog>

class QCheckBox;

class CDlgAdvanceSettings : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgAdvanceSettings(QWidget* parent = nullptr);

    /// Set before the run; read back after IDOK.
    bool m_recurse = false;

    QCheckBox* RecurseBox() const { return m_check; }

    /// Checks the box from the recurse value and gives it its text (the template's text is replaced).
    void OnInitDialog();
    void OnOK();

    int exec() override;

private:
    QCheckBox* m_check = nullptr;
};
