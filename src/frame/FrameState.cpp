/*
 * Defines the process-wide flags, all false at start, and the close decision.
 */
#include "frame/FrameState.h"

bool ProcessFlags::listing = false;
bool ProcessFlags::busy = false;
bool ProcessFlags::saving = false;

CloseStep CFrameState::Close(bool confirmed)
{
    if (!confirmed)
        return CloseStep::Kept;
    // Stop is set on every confirmed close, so a running walk unwinds whether the close is
    // deferred or immediate.
    stop = true;
    if (ProcessFlags::listing || ProcessFlags::saving) {
        closeDeferred = true;
        return CloseStep::Deferred;
    }
    return CloseStep::Close;
}
