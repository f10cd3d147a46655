/*
 * Declares the integer command ids shared by the frame's menus, toolbar, keys and dialogs.
 */
#pragma once
// @short Command ids of the main frame's menus, toolbar, keys and dialogs.

inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

inline constexpr int ID_TOOLS_CUSTOMIZE = 32770;
// ID_VIEW_APPLOOK_FIRST and ID_VIEW_APPLOOK_LAST, 32833 and 32842, bound a range of look commands
// that contains ID_VIEW_APPLOOK_2007_BLACK at 32839. A new id between them falls inside that
// range.
inline constexpr int ID_VIEW_APPLOOK_FIRST = 32833;
inline constexpr int ID_VIEW_APPLOOK_2007_BLACK = 32839;
inline constexpr int ID_VIEW_APPLOOK_LAST = 32842;
inline constexpr int ID_SAVE_SELECTED_FOLDERS = 32860;
inline constexpr int ID_HELP_FILE = 32865;
inline constexpr int ID_SETTINGS = 32869;
inline constexpr int ID_LIST_HTML_REPORT = 32870;
inline constexpr int ID_LIST_STOP = 32871;
inline constexpr int ID_ADVANCE_SETTINGS = 32877;
