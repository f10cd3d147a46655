#pragma once
// @short What the folder listing writes into a row: date text, folder part, the message-file rule, the caption.

#include "views/ReportRow.h"

#include <QString>
#include <QStringList>
#include <limits>

/// The OLE automation date as "%c" in the current C locale; empty outside 1 January 100 to 31 December 9999.
QString FormatListDate(double date);

/// The path up to, and without, its last separator; empty when it has none.
QString GetFolderPart(const QString& path);

/// Whether a file counts as a message file: its upper-cased full path contains ".EML".
bool IsMessageFilePath(const QString& path);

/// The caption of a listed folder: the label, followed by " (", the count and " )" when there are rows.
QString FormatCaptionCount(const QString& label, int count);

/// The most characters of a header value that a row or the card keeps for showing; a longer value
/// (a hostile message can carry megabytes) is cut there and ends with an ellipsis.
inline constexpr qsizetype kMaxShownHeaderChars = 1000;

/// `text` as a row or the card keeps it: whole up to kMaxShownHeaderChars, else cut (never inside a
/// character) and marked with "…".
QString CutForDisplay(const QString& text);

/// The fields of one message file that its row shows.
struct MessageRowFields {
    QString from;
    QString subject;
    QString to;
    QString dateText;
    bool hasAttachment = false;
    /// The date behind the date text (an OLE date), which the list sorts by; NaN for none.
    double date = std::numeric_limits<double>::quiet_NaN();
};

/// The row of one message file. The hidden cell keeps the real path (it is what the preview opens,
/// escaped bytes included) and the folder cell shows the folder as it is on disk, since an
/// upper-cased path names another folder on a file system that tells case apart.
CReportRow BuildMessageRow(const QString& path, const MessageRowFields& fields);
