#pragma once
// @short The folders the program works in, each ending with the native separator.

#include <QString>

/// The user's temporary folder.
QString GetTempFolder();

/// The folder of the running program file (where its companion files lie).
QString GetModuleFolder();

/// The current directory.
QString GetCurrentFolder();

/// `path` with a trailing separator added when it has none; an empty path stays empty.
QString WithTrailingSeparator(const QString& path);
