/*
 * Decides, event by event, whether the preview's host passes input to the controls it hosts or
 * drops it. Key events are judged by key code alone. Mouse events are judged by which button
 * changed and by a mask that KeyState builds from the held buttons and modifiers, so several rules
 * hinge on that mask being exactly the Ctrl bit.
 */
#include "views/PreviewInputFilter.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// Key-state bits of a mouse message, as the host's rule counts them.
constexpr int kLeft = 0x01, kRight = 0x02, kShift = 0x04, kControl = 0x08, kMiddle = 0x10;

// Held buttons come from buttons(), which for a release no longer includes the released button, so
// a left release with only Ctrl down yields kControl.
int KeyState(const QMouseEvent* e)
{
    int state = 0;
    const Qt::MouseButtons held = e->buttons();
    if (held & Qt::LeftButton)
        state |= kLeft;
    if (held & Qt::RightButton)
        state |= kRight;
    if (held & Qt::MiddleButton)
        state |= kMiddle;
    if (e->modifiers() & Qt::ShiftModifier)
        state |= kShift;
    if (e->modifiers() & Qt::ControlModifier)
        state |= kControl;
    return state;
}
}

HostInputAction DecideHostInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        const bool neutral = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape
            || key == Qt::Key_Backspace;
        return neutral ? HostInputAction::Drop : HostInputAction::Pass;
    }
    case QEvent::ContextMenu:
        return HostInputAction::Drop;
    case QEvent::MouseButtonDblClick: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton)
            return HostInputAction::Drop;
        // A middle double-click with Ctrl down has state kMiddle | kControl, not kControl alone,
        // so it passes.
        return KeyState(m) == kControl ? HostInputAction::Drop : HostInputAction::Pass;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::RightButton)
            return HostInputAction::Drop;
        return KeyState(m) == kControl ? HostInputAction::Drop : HostInputAction::Pass;
    }
    default:
        return HostInputAction::Pass;
    }
}
