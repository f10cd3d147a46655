#pragma once
// @short The folder-request protocol: the newest request wins, and close or save wait for the walk.

#include "frame/FrameState.h"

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

    /// The stop flag and the deferred close and save are the frame's (`state`); the listing and busy
    /// flags are the process-wide ones.
    CFolderRequests(CFrameState& state, Hooks hooks);

    /// The handler of a folder request; answers 1.
    int OnFolderSelected(const QString& folder);

    /// Start and end of a listing's walk (the busy state).
    void BeginListing(const QString& folder);
    void EndListing();

    /// Asks the running walk to stop (Stop, a close, a save).
    void Stop() { m_state.stop = true; }
    void ClearStop() { m_state.stop = false; }
    bool IsStopRequested() const { return m_state.stop; }

    /// A folder request is being handled: close and save requests wait for its end.
    static bool IsListing() { return ProcessFlags::listing; }
    /// The walk itself runs.
    static bool IsBusy() { return ProcessFlags::busy; }
    const QString& NewestRequest() const { return m_newest; }
    const QString& FolderBeingListed() const { return m_beingListed; }

private:
    CFrameState& m_state;
    Hooks m_hooks;
    QString m_newest;
    QString m_beingListed;
};
