#pragma once
// @short After a PST export: the folder and the PST files the engine wrote, newest first, with their
// store names.

#include <QDialog>
#include <QStringList>

class CLinkStatic;
class QLabel;
class QPushButton;
class QTableWidget;

class CDlgSavedPstFiles : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSavedPstFiles(QWidget* parent = nullptr);

    /// The export's output folder and the engine's reports, in the order they came; set before the
    /// dialog is shown.
    QString m_outputFolder;
    QStringList m_savedPstFiles;
    QStringList m_pstStoreNames;

    /// Fills the link and the list from the members; runs when the dialog is first shown.
    void OnInitDialog();
    void OnOpenFolder();

    QLabel* Text() const { return m_text; }
    CLinkStatic* FolderLink() const { return m_link; }
    QTableWidget* FileList() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

    static constexpr int kColumnWidth = 225;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_text = nullptr;
    CLinkStatic* m_link = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_initialised = false;
};
