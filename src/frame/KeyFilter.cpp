/*
 * Maps Ctrl key presses to frame commands and tests whether the pointer lies in the banner's hot
 * strip.
 */
#include "frame/KeyFilter.h"

KeyDecision DecideKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only the Control bit is tested, so Shift, Alt and Caps Lock do not change the result.
    if (!(modifiers & Qt::ControlModifier))
        return {};
    switch (key) {
    case Qt::Key_S:
        return {KeyCommand::Save, true};
    case Qt::Key_X:
        return {KeyCommand::PostClose, false};
    case Qt::Key_H:
        return {KeyCommand::Help, false};
    default:
        return {};
    }
}

bool InBannerLink(int clientWidth, QPoint framePos)
{
    // For example, with a client width of 1000, x must exceed 550 and y must lie between 41 and
    // 99.
    return framePos.x() > clientWidth - kBannerHotWidth && framePos.y() > kBannerHotTop
        && framePos.y() < kBannerHotBottom;
}
