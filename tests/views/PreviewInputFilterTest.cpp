/*
 * Checks DecideHostInput, which turns a key, mouse or context-menu event into
 * HostInputAction::Pass or HostInputAction::Drop. Each test is a table of events with the verdict
 * expected for each, so a new rule is added as a new row.
 */
#include "views/PreviewInputFilter.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
// Builds a mouse event at a fixed point, so cases differ only in type, button, held buttons and
// modifiers.
QMouseEvent Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers mods)
{
    return QMouseEvent(type, QPointF(5, 5), QPointF(5, 5), button, held, mods);
}
}

TEST(PreviewInputFilter, KeysTheHostKeeps)
{
    // Return, keypad Enter, Escape and Backspace are dropped, while letters, arrows and Ctrl+C
    // pass.
    const struct { int key; Qt::KeyboardModifiers mods; HostInputAction action; } cases[] = {
        { Qt::Key_Return, Qt::NoModifier, HostInputAction::Drop },
        { Qt::Key_Enter, Qt::KeypadModifier, HostInputAction::Drop },
        { Qt::Key_Escape, Qt::NoModifier, HostInputAction::Drop },
        { Qt::Key_Backspace, Qt::NoModifier, HostInputAction::Drop },
        { Qt::Key_A, Qt::NoModifier, HostInputAction::Pass },
        { Qt::Key_Down, Qt::NoModifier, HostInputAction::Pass },
        { Qt::Key_C, Qt::ControlModifier, HostInputAction::Pass },
    };
    // The press and the release of the same key must get the same verdict.
    for (const auto& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        const QKeyEvent release(QEvent::KeyRelease, c.key, c.mods);
        EXPECT_EQ(DecideHostInput(&press), c.action) << c.key;
        EXPECT_EQ(DecideHostInput(&release), c.action) << c.key;
    }
}

TEST(PreviewInputFilter, MouseTheHostKeeps)
{
    using T = QEvent;
    // Right presses are dropped but right releases pass. Left and right double clicks are dropped,
    // while middle ones pass. With Ctrl as the only modifier, moves and releases are dropped but
    // presses pass; adding Shift makes a move pass again.
    const struct { QEvent::Type type; Qt::MouseButton button; Qt::MouseButtons held; Qt::KeyboardModifiers mods;
                   HostInputAction action; } cases[] = {
        { T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, HostInputAction::Pass },
        { T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, HostInputAction::Pass },
        { T::MouseButtonPress, Qt::RightButton, Qt::RightButton, Qt::NoModifier, HostInputAction::Drop },
        { T::MouseButtonRelease, Qt::RightButton, Qt::NoButton, Qt::NoModifier, HostInputAction::Pass },
        { T::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, HostInputAction::Drop },
        { T::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, Qt::NoModifier, HostInputAction::Drop },
        { T::MouseButtonDblClick, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier, HostInputAction::Pass },
        // Key state "Ctrl alone": a move with Ctrl held, or the release ending a Ctrl-click.
        { T::MouseMove, Qt::NoButton, Qt::NoButton, Qt::ControlModifier, HostInputAction::Drop },
        { T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier, HostInputAction::Drop },
        { T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier, HostInputAction::Pass },
        { T::MouseMove, Qt::NoButton, Qt::NoButton, Qt::ControlModifier | Qt::ShiftModifier, HostInputAction::Pass },
        { T::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, HostInputAction::Pass },
    };
    for (const auto& c : cases) {
        const QMouseEvent e = Mouse(c.type, c.button, c.held, c.mods);
        EXPECT_EQ(DecideHostInput(&e), c.action) << c.type << ' ' << c.button << ' ' << int(c.mods);
    }
    // A context-menu request raised by the mouse is always dropped.
    const QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    EXPECT_EQ(DecideHostInput(&menu), HostInputAction::Drop);
}
