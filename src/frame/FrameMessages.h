#pragma once
// @short The window messages the main frame receives, as custom event types, and the event that carries them.

#include "export/OutlookEngineLink.h"

#include <QEvent>
#include <QVariant>

inline constexpr int WM_USER_BASE = QEvent::User;

/// Posted once at the end of start-up; the frame answers 1.
inline constexpr QEvent::Type WM_FRAME_SHOWN = QEvent::Type(WM_USER_BASE + 100);
/// A help link of the save wizard (wParam: link number); the frame answers 1.
inline constexpr QEvent::Type WM_HELP_LINK = QEvent::Type(WM_USER_BASE + 101);
/// List a folder (wParam: the folder-tree item).
inline constexpr QEvent::Type WM_FOLDER_SELECTED = QEvent::Type(WM_USER_BASE + 200);
/// Show a message (wParam: item kind, lParam: the row's file path).
inline constexpr QEvent::Type WM_LIST_ITEM_SELECTED = QEvent::Type(WM_USER_BASE + 201);
/// Engine status text to an optional status window (a CEngineStatusEvent).
inline constexpr QEvent::Type WM_ENGINE_STATUS = kEngineStatusEvent;
/// Show the preview's start page.
inline constexpr QEvent::Type WM_SHOW_START_PAGE = QEvent::Type(WM_USER_BASE + 500);
/// Stop the running listing or export.
inline constexpr QEvent::Type WM_STOP_PROCESS = QEvent::Type(WM_USER_BASE + 501);

/// One window message: its two parameters and the answer the receiver gives (sendEvent only).
class CFrameMessage : public QEvent
{
public:
    explicit CFrameMessage(QEvent::Type type, QVariant wParam = {}, QVariant lParam = {})
        : QEvent(type), wParam(std::move(wParam)), lParam(std::move(lParam))
    {
    }

    QVariant wParam;
    QVariant lParam;
    qintptr result = 0;
};
