/*
 * Runs the program's start-up, event loop and shutdown on the application object. Run calls
 * InitInstance, which refuses a second instance, points the profile at its key and loads the
 * settings. It then creates the document, and ProcessShellCommand opens the command-line file and
 * builds the main frame. After the event loop, ExitInstance writes the settings back. The main
 * frame deletes itself on close, so it is held through a guarded pointer.
 */
#include "app/TabrixHolvaneApp.h"

#include "app/TabrixHolvaneDoc.h"
#include "frame/FrameMessages.h"
#include "frame/MainFrame.h"
#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "recovery/DlgAboutDefault.h"

#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QTimer>

namespace {
constexpr const char* kAnotherInstance = "Another instance of program is running";
constexpr const char* kFailedToOpenDocument = "Failed to open document.";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kPreviewPages = "PreviewPages";
}

CTabrixHolvaneApp::CTabrixHolvaneApp(int& argc, char** argv, int instanceCreationError)
    : QApplication(argc, argv)
    , m_instanceCreationError(instanceCreationError)
{
    setApplicationName(QString::fromLatin1(Profile::kAppTitle));
    setWindowIcon(QIcon(QStringLiteral(":/images/icon-128.png")));
    // Ties the window to the installed desktop entry and its icon.
    setDesktopFileName(QStringLiteral("tabrix-eml-viewer"));
}

CTabrixHolvaneApp::~CTabrixHolvaneApp()
{
    // m_mainFrame is a QPointer, so once the frame has deleted itself on close this deletes null
    // and does nothing.
    delete m_mainFrame;
}

void CTabrixHolvaneApp::OnAppAbout()
{
    CDlgAboutDefault about;
    about.exec();
}

CMainFrame* CTabrixHolvaneApp::MainFrame() const
{
    return m_mainFrame.data();
}

CTabrixHolvaneApp* CTabrixHolvaneApp::Instance()
{
    // Null when the running application object is not of this class.
    return qobject_cast<CTabrixHolvaneApp*>(QCoreApplication::instance());
}

bool CTabrixHolvaneApp::InitInstance()
{
    if (m_instanceCreationError == ERROR_ALREADY_EXISTS) {
        AfxMessageBox(QString::fromLatin1(kAnotherInstance), MB_OK);
        return false;
    }

    // The key must be set before LoadStdProfileSettings reads the profile.
    Profile::SetRegistryKey(QString::fromLatin1(Profile::kDefaultRegistryKey));
    LoadStdProfileSettings(4);

    m_document = new CTabrixHolvaneDoc(this);
    if (!ProcessShellCommand())
        return false;

    m_mainFrame->showMaximized();
    m_mainFrame->update();
    // Without a window manager (a bare virtual display) nobody maximises the window: fill the
    // screen ourselves once the request has had its chance.
    QTimer::singleShot(250, m_mainFrame, [frame = m_mainFrame] {
        // The frame is also the timer's context, so the call is dropped if the frame is destroyed
        // first; this check covers the captured pointer as well.
        if (!frame)
            return;
        const QScreen* screen = frame->screen();
        // Example: with 1920 pixels available, a frame 1200 wide is under 1904, so it is set to
        // fill the available area.
        if (screen && frame->frameGeometry().size().width() < screen->availableGeometry().width() - 16)
            frame->setGeometry(screen->availableGeometry());
    });
    // Queued, so the frame receives it only once the event loop runs.
    QCoreApplication::postEvent(m_mainFrame, new CFrameMessage(WM_FRAME_SHOWN));
    return true;
}

void CTabrixHolvaneApp::LoadStdProfileSettings(int recentFileCount)
{
    m_recentFiles = std::make_unique<CRecentFileList>(recentFileCount);
    m_recentFiles->ReadList();
    m_previewPages = Profile::GetProfileInt(QString::fromLatin1(kSettingsSection),
                                            QString::fromLatin1(kPreviewPages), 0);
}

bool CTabrixHolvaneApp::ProcessShellCommand()
{
    QString fileName;
    const QStringList args = arguments();
    // Index 0 is the program; the first argument not starting with '-' is the file, and later ones
    // are ignored.
    for (int i = 1; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1Char('-'))) {
            fileName = args[i];
            break;
        }
    }

    if (fileName.isEmpty()) {
        m_document->OnNewDocument();
    } else {
        if (!m_document->OnOpenDocument(fileName)) {
            AfxMessageBox(QString::fromLatin1(kFailedToOpenDocument), MB_OK);
            return false;
        }
        m_recentFiles->Add(m_document->PathName());
    }

    m_mainFrame = new CMainFrame();
    m_mainFrame->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_mainFrame->IsCreated())
        return false;
    m_mainFrame->SetDocument(m_document);
    m_mainFrame->SetSaveChoices(&m_saveChoices);
    return true;
}

int CTabrixHolvaneApp::ExitInstance(int exitCode)
{
    // Null when InitInstance stopped before loading the settings, as it does for a second
    // instance.
    if (m_recentFiles)
        m_recentFiles->WriteList();
    // A count of zero is not written, so the stored value stays as it was.
    if (m_previewPages != 0)
        Profile::WriteProfileInt(QString::fromLatin1(kSettingsSection),
                                 QString::fromLatin1(kPreviewPages), m_previewPages);
    return exitCode;
}

int CTabrixHolvaneApp::Run()
{
    if (!InitInstance())
        return ExitInstance(1);
    return ExitInstance(exec());
}
