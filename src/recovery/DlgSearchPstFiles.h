#pragma once
// @short The store search dialog: a folder, a search for "*.pst" below it on a worker thread with a
// busy animation, progress and Stop, the latest find on top.

#include "recovery/FileSearch.h"

#include <QDialog>
#include <QTimer>

#include <atomic>

class CXTBrowseEdit;
class QLabel;
class QLineEdit;
class QMovie;
class QProgressBar;
class QPushButton;
class QThread;
class QTreeWidget;

class CDlgSearchPstFiles : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Search PST File(s)";
    static constexpr const char* kIntroText =
        "Click Browse button to select and list the path for .PST file. After path selection, click Search button to locate the .PST file(s).";
    static constexpr const char* kFoundText =
        "Please select the path for searching, using the Browse button and click the Search button";
    static constexpr const char* kNothingFoundText =
        "No file found. Please select different location and click the Search button";
    static constexpr const char* kNoPathText = "Please select path using Browse button";
    static constexpr const char* kInvalidPathText = "Please select valid path using Browse button";
    static constexpr const char* kNoSelectionText = "Please Select file from list";
    static constexpr const char* kStorePattern = "*.pst";
    static constexpr int kProgressTimerMs = 100;
    /// The bar's own step: ten steps fill it within a second, and it starts again.
    static constexpr int kProgressStep = 10;
    static constexpr int kFileNameColumnWidth = 400;

    explicit CDlgSearchPstFiles(QWidget* parent = nullptr);
    ~CDlgSearchPstFiles() override;

    /// The path chosen with OK.
    QString GetSelectedPath() const { return m_selectedPath; }
    /// A search dialog somewhere runs a search.
    static bool IsSearchRunning() { return s_searching; }

    void OnSearchButton();
    void OnBrowse();
    void OnOK();
    void OnCancelButton();
    /// Timer 1: one step of the progress bar, which starts again once full.
    void OnTimer();
    /// Starts the search of the selected path; it ends in OnSearchFinished.
    int RunSearch();
    static void OnSearchEvent(CFileSearch* search, int event, void* context);

    QLineEdit* FolderEdit() const { return m_folderEdit; }
    QLabel* Message() const { return m_message; }
    QLabel* Animation() const { return m_animation; }
    QMovie* AnimationMovie() const { return m_movie; }
    QProgressBar* Progress() const { return m_progress; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* SearchButton() const { return m_searchButton; }
    QPushButton* BrowseButton() const { return m_browse; }
    CXTBrowseEdit* Chooser() const { return m_chooser; }

Q_SIGNALS:
    /// The search has ended and the dialog is idle again.
    void SearchFinished();

public:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnFound(const QString& path, const QString& folder);
    void OnSearchFinished();
    void SetInputsEnabled(bool enabled);

    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_browse = nullptr;
    CXTBrowseEdit* m_chooser = nullptr;
    QLabel* m_message = nullptr;
    QTreeWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_animation = nullptr;
    QMovie* m_movie = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    CFileSearch m_search;
    QString m_selectedPath;
    QTimer m_timer;
    QThread* m_worker = nullptr;
    bool m_closeWhenStopped = false;
    /// Stop asked for; the search's own flag is cleared when it starts on its thread, so the request
    /// is handed to it again at its next event.
    std::atomic<bool> m_stopRequested{false};

    static bool s_searching;
};
