#pragma once
// @short The save-target dialog: a PST file (folder and name) or an Exchange server (server, mailbox, password, domain).

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgSaveTarget : public QDialog
{
    Q_OBJECT
public:
    enum SaveTarget { kNone = -1, kPstFile = 0, kExchangeServer = 1 };
    static constexpr const char* kBrowseTitle = "Select the Saving Location";

    explicit CDlgSaveTarget(QWidget* parent = nullptr);

    void OnSaveInPst();
    void OnSaveInServer();
    /// A folder chooser: a chosen folder (empty when it is no local folder) goes into the PST path; Cancel changes nothing.
    void OnBrowseFolder();

    /// Set by a click on either radio button; none until then.
    int m_saveTarget = kNone;

    QLineEdit* Edit(int id) const;
    QPushButton* BrowseButton() const { return m_browse; }
    QRadioButton* PstRadio() const { return m_pst; }
    QRadioButton* ServerRadio() const { return m_server; }
    QCheckBox* SeparateFolder() const { return m_separate; }

private:
    QRadioButton* m_pst = nullptr;
    QRadioButton* m_server = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_separate = nullptr;
};
