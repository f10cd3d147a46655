#pragma once
// @short Decisions of the frame's filter that runs before the shortcuts: Ctrl keys and the banner link.

#include <QPoint>
#include <Qt>

/// What a key press with Control held asks of the frame.
enum class KeyCommand
{
    None,
    Save,      ///< run Save and consume the key, so it runs once per press
    PostClose, ///< post a close request; the key goes on
    Help       ///< open the help file; the key goes on
};

struct KeyDecision
{
    KeyCommand command = KeyCommand::None;
    bool consume = false;
};

/// Ctrl+S, Ctrl+X and Ctrl+H, whatever Shift or Caps Lock; every other key passes untouched.
KeyDecision DecideKey(int key, Qt::KeyboardModifiers modifiers);

/// Width of the banner's hot area at the right end of the frame, and its vertical bounds (from the
/// frame's top).
inline constexpr int kBannerHotWidth = 450;
inline constexpr int kBannerHotTop = 40;
inline constexpr int kBannerHotBottom = 100;

/// True when the pointer, measured from the frame's own top left, lies over the banner link: x
/// beyond the frame's client width minus 450, and y strictly between 40 and 100.
bool InBannerLink(int clientWidth, QPoint framePos);
