#pragma once
// @short The list dump file: every row's first seven cells in a text file private to the user.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

inline constexpr const char* kListDumpFileName = "rrr.txt";
inline constexpr int kListDumpColumns = 7;

/// One line per row: the texts of columns 0 to 6 (missing cells empty), each followed by four
/// blanks, then CR LF; UTF-8.
QByteArray ListDumpText(const QList<QStringList>& rows);

/// Writes `text` as "rrr.txt" in `folder`, a folder private to the user: a new 0600 file, created
/// beside the old one and renamed over it, so no link planted under that name is ever followed.
/// Returns false with the system's reason in `error`.
bool WriteListDump(const QString& folder, const QByteArray& text, QString* error = nullptr);
