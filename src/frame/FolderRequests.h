#pragma once
// @short The folder-request protocol: the newest request wins, and close or save wait for the walk.

#include <QString>
#include <functional>

/// Requests name a folder by its path, which stays meaningful when the tree changes under them.
/// One listing runs at a time; requests that arrive through its message pump only record themselves.
class CFolderRequests {
public:
    struct Hooks {
        /// Lists one folder (the frame's ListFolder); brackets its walk with BeginListing/EndListing.
        std::function<void(const QString& folder)> listFolder;
        /// Posts a folder request to the frame again (served once the current handler has returned).
        std::function<void(const QString& folder)> postRequest;
        /// Closes the frame without asking.
        std::function<void()> closeFrame;
        /// Runs the Save command.
        std::function<void()> runSave;
    };

    explicit CFolderRequests(Hooks hooks);

    /// The handler of a folder request; answers 1.
    int OnFolderSelected(const QString& folder);

    /// Start and end of a listing's walk (the busy state).
    void BeginListing(const QString& folder);
    void EndListing();

    /// Asks the running walk to stop (Stop, a close, a save).
    void Stop() { m_bStop = true; }
    void ClearStop() { m_bStop = false; }
    bool IsStopRequested() const { return m_bStop; }

    /// A confirmed close or a save request, to carry out when the listing ends. The close wins.
    void DeferClose() { m_bCloseDeferred = true; }
    void DeferSave() { m_bSaveDeferred = true; }
    bool IsCloseDeferred() const { return m_bCloseDeferred; }
    bool IsSaveDeferred() const { return m_bSaveDeferred; }

    /// A folder request is being handled: close and save requests wait for its end.
    bool IsListing() const { return m_bListing; }
    /// The walk itself runs.
    bool IsBusy() const { return m_bBusy; }
    const QString& NewestRequest() const { return m_newest; }
    const QString& FolderBeingListed() const { return m_beingListed; }

private:
    Hooks m_hooks;
    bool m_bListing = false;
    bool m_bBusy = false;
    bool m_bStop = false;
    bool m_bCloseDeferred = false;
    bool m_bSaveDeferred = false;
    QString m_newest;
    QString m_beingListed;
};
