#pragma once
// @short New GUIDs as text in registry form, used to name temporary and work files.

#include <QString>

/// A new GUID: "{", 8-4-4-4-12 upper-case hexadecimal digits, "}" (38 characters).
QString NewGuidString();
