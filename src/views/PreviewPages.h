#pragma once
// @short Which pages fill the whole preview pane, and how attachment names are shown.

#include <QString>

/// Pages that are laid over the whole pane instead of under the header card ("completed.html",
/// "progress.html", "selfolder.mht", in any case anywhere in the path).
bool IsFullPanePage(const QString& path);

/// An attachment name as the list shows it: a name without any "." gets ".msg".
QString AttachmentDisplayName(const QString& name);
