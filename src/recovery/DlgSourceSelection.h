#pragma once
// @short The source-selection dialog: the store, STM file, log and temporary folders, checked in order
// on OK, with the working folder made under the temporary folder.

#include <QDialog>
#include <QStringList>

class CHistoryCombo;
class CLinkStatic;
class CXTBrowseEdit;
class QLabel;
class QPushButton;

class CDlgSourceSelection : public QDialog
{
    Q_OBJECT
public:
    // Control ids of the dialog, for its owner and its tests.
    static constexpr int IDC_PST_COMBO = 1079;
    static constexpr int IDC_LOG_COMBO = 1080;
    static constexpr int IDC_STM_COMBO = 1081;
    static constexpr int IDC_TEMP_COMBO = 1082;
    /// Link number the help link sends to the main window.
    static constexpr int kHelpLinkNumber = 560;
    static constexpr const char* kStoreFilter = "Pst File(*.PST)|*.PST||";
    static constexpr const char* kStmFilter = "Stm File(*.stm)|*.stm||";

    explicit CDlgSourceSelection(QWidget* parent = nullptr);

    /// Upper-cased file paths that the in-use test lets pass without opening them.
    void SetExemptPaths(const QString& first, const QString& second);
    bool IsFileInUse(const QString& path) const;

    void OnBrowseStore();
    void OnBrowseLogFolder();
    void OnBrowseStmFile();
    void OnBrowseTempFolder();
    void OnSearchStore();
    void OnHelpLink();
    void OnOkButton();

    CHistoryCombo* TempFolderCombo() const { return m_tempCombo; }
    CHistoryCombo* StmFileCombo() const { return m_stmCombo; }
    CHistoryCombo* LogFolderCombo() const { return m_logCombo; }
    CHistoryCombo* PstFileCombo() const { return m_pstCombo; }
    CXTBrowseEdit* Chooser() const { return m_chooser; }
    QPushButton* Button(int id) const;
    QLabel* Static(int id) const;
    CLinkStatic* HelpLink() const { return m_helpLink; }

    // What the last OK read; after a successful OK the fourth is the working folder.
    QString m_logFolder;
    QString m_pstFile;
    QString m_stmFile;
    QString m_workingFolder;

private:
    /// A chosen store: into the store combo, its folder into the log combo and the folder's first
    /// STM file into the STM combo.
    void TakeStorePath(const QString& path);
    void BrowseFolderInto(CHistoryCombo* combo);

    CHistoryCombo* m_tempCombo = nullptr;
    CHistoryCombo* m_stmCombo = nullptr;
    CHistoryCombo* m_logCombo = nullptr;
    CHistoryCombo* m_pstCombo = nullptr;
    CXTBrowseEdit* m_chooser = nullptr;
    CLinkStatic* m_helpLink = nullptr;
    QStringList m_exemptPaths{QString(), QString()};
};
