#pragma once
// @short Opening files, web pages and mail addresses with the desktop's own handlers.

#include <QString>

/// Opens a local file (a path) or an address (http:, https:, mailto:) through the desktop
/// services; never through a command line. Returns false when nothing could open it.
bool ShellOpen(const QString& pathOrAddress);

/// Opens a local file, at a place in it (`fragment`, when not empty), through the desktop services.
bool ShellOpenFile(const QString& path, const QString& fragment = QString());
