#pragma once
// @short The application object: start-up in its fixed order, the single-instance refusal, exit.

#include "app/RecentFileList.h"
#include "wizard/ExportOptions.h"

#include <QApplication>
#include <QPointer>

class CMainFrame;
class CTabrixHolvaneDoc;

class CTabrixHolvaneApp : public QApplication
{
    Q_OBJECT
public:
    /// `instanceCreationError` is what the single-instance guard reported before the application
    /// object was made (ERROR_ALREADY_EXISTS when another copy runs).
    CTabrixHolvaneApp(int& argc, char** argv, int instanceCreationError);
    ~CTabrixHolvaneApp() override;

    /// Prepares the profile and the look, creates the document and the main frame and shows it
    /// maximised. False ends the program at once.
    bool InitInstance();
    /// Writes the recent-file list and "PreviewPages"; returns the exit code.
    int ExitInstance(int exitCode);
    /// InitInstance, the event loop, ExitInstance.
    int Run();
    /// The About command of the application object: the default About dialog. The main frame
    /// answers About itself, so nothing reaches this.
    void OnAppAbout();

    CMainFrame* MainFrame() const;
    CTabrixHolvaneDoc* Document() const { return m_document; }
    CRecentFileList* RecentFiles() const { return m_recentFiles.get(); }
    int PreviewPages() const { return m_previewPages; }

    static CTabrixHolvaneApp* Instance();

    /// Choices of the save wizard (output family, store flag, last browsed folder, Outlook Express
    /// folder id), which alone writes and reads them.
    CSaveChoices m_saveChoices;

private:
    void LoadStdProfileSettings(int recentFileCount);
    bool ProcessShellCommand();

    int m_instanceCreationError;
    std::unique_ptr<CRecentFileList> m_recentFiles;
    int m_previewPages = 0;
    CTabrixHolvaneDoc* m_document = nullptr;
    QPointer<CMainFrame> m_mainFrame;
};
