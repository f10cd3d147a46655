#include "frame/FolderRequests.h"

#include <utility>

CFolderRequests::CFolderRequests(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

int CFolderRequests::OnFolderSelected(const QString& folder)
{
    m_newest = folder;
    if (m_bBusy) {
        // Reached through the running walk's pump: another folder stops it, the same one changes nothing.
        if (folder != m_beingListed)
            m_bStop = true;
        return 1;
    }

    m_bListing = true;
    if (m_hooks.listFolder)
        m_hooks.listFolder(folder);
    m_bStop = false;
    m_bListing = false;

    if (m_bCloseDeferred) {
        // The window goes; a save noted beside the close goes with it.
        m_bSaveDeferred = false;
        if (m_hooks.closeFrame)
            m_hooks.closeFrame();
        return 1;
    }
    if (m_bSaveDeferred) {
        m_bSaveDeferred = false;
        if (m_hooks.runSave)
            m_hooks.runSave();
    }
    return 1;
}

void CFolderRequests::BeginListing(const QString& folder)
{
    m_bBusy = true;
    m_beingListed = folder;
}

void CFolderRequests::EndListing()
{
    m_bBusy = false;
    if (m_newest != m_beingListed && m_hooks.postRequest)
        m_hooks.postRequest(m_newest);
}
