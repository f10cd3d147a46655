#include "frame/FolderRequests.h"

#include <utility>

CFolderRequests::CFolderRequests(CFrameState& state, Hooks hooks)
    : m_state(state)
    , m_hooks(std::move(hooks))
{
}

int CFolderRequests::OnFolderSelected(const QString& folder)
{
    m_newest = folder;
    if (ProcessFlags::busy) {
        // Reached through the running walk's pump: another folder stops it, the same one changes nothing.
        if (folder != m_beingListed)
            m_state.stop = true;
        return 1;
    }

    ProcessFlags::listing = true;
    if (m_hooks.listFolder)
        m_hooks.listFolder(folder);
    m_state.stop = false;
    ProcessFlags::listing = false;

    if (m_state.closeDeferred) {
        // The window goes; a save noted beside the close goes with it.
        m_state.saveDeferred = false;
        if (m_hooks.closeFrame)
            m_hooks.closeFrame();
        return 1;
    }
    if (m_state.saveDeferred) {
        m_state.saveDeferred = false;
        if (m_hooks.runSave)
            m_hooks.runSave();
    }
    return 1;
}

void CFolderRequests::BeginListing(const QString& folder)
{
    ProcessFlags::busy = true;
    m_beingListed = folder;
}

void CFolderRequests::EndListing()
{
    ProcessFlags::busy = false;
    if (m_newest != m_beingListed && m_hooks.postRequest)
        m_hooks.postRequest(m_newest);
}
