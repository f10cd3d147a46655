#pragma once
// @short After an export of MSG or EML files: where they were saved, as a link that opens the folder.

#include <QDialog>

class CLinkStatic;
class QLabel;
class QPushButton;

class CDlgSavedFiles : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSavedFiles(QWidget* parent = nullptr);

    /// 1 for MSG files, 0 for EML files; set before the dialog is shown.
    quint8 m_msg = 0;
    /// The export's output folder; set before the dialog is shown.
    QString m_outputFolder;

    /// Fills the texts from the members; runs when the dialog is first shown.
    void OnInitDialog();
    /// Opens the output folder with the desktop's file manager; the dialog stays.
    void OnOpenFolder();

    QLabel* Text() const { return m_text; }
    CLinkStatic* FolderLink() const { return m_link; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_text = nullptr;
    CLinkStatic* m_link = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_initialised = false;
};

/// Opens an export's output folder with the desktop's own handler.
void OpenOutputFolder(const QString& folder);
