#pragma once
// @short The program's help page: where it is found, and opening it (at a section) through the desktop.

#include <QString>

class QWidget;

/// The help page, installed beside the program.
inline constexpr const char* kHelpFileName = "Tabrix EML Viewer.html";

/// Sections of the help page that links open directly.
inline constexpr const char* kHelpSectionReport = "report";
inline constexpr const char* kHelpSectionKeys = "keys";

/// The help page in the start folder, else beside the program; empty when neither holds it.
QString FindHelpFile(const QString& startFolder, const QString& programFolder);

/// Opens the help page (at `section` when given) through the desktop's opener without waiting for
/// it; when it is nowhere, or later when no program opened it, says so in a message box owned by
/// `owner` (the active window once `owner` is gone). False when it was not found.
bool OpenHelpPage(const QString& startFolder, const QString& section, QWidget* owner);

/// What the box says when no program opened the help page at `path`.
QString HelpPageNotOpenedText(const QString& path);
