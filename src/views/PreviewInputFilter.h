#pragma once
// @short Which input the preview's host keeps from the browser and the text control inside it.

class QEvent;

enum class HostInputAction
{
    Pass,
    Drop
};

/// Enter and Escape reach the controls as a key without code (nothing), Backspace, right-button
/// presses, left and right double-clicks and the context menu never reach them, nor does a mouse
/// message whose key state is the Ctrl key alone.
HostInputAction DecideHostInput(const QEvent* event);
