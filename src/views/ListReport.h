#pragma once
// @short The HTML report of the message list: file name choice, table text, ISO 8859-1 bytes with CR LF.

#include "views/ReportRow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

/// The report's file name in a folder (ending with a separator): "VantrelTabrixReport.html", or when
/// that exists "VantrelTabrixReport(%d).html" with the first of 0, 1, 2, ... that does not exist.
QString ChooseReportFileName(const QString& folder,
                             const std::function<bool(const QString& path)>& exists);

/// Appends one table cell for a list cell (none when the row lacks it) under a report column name.
/// Only "Item Type" and "Attachment" change what is written. The text is escaped for HTML and
/// characters beyond ISO 8859-1 become numeric character references.
void AppendReportCell(QString& output, const CReportCell* cell, const QString& columnName);

/// The whole report text (lines end with "\n") for rows in the list's order.
QString BuildListReport(const QList<const CReportRow*>& rows);

/// The report text as written to the file: one byte per character, every line feed as CR LF.
QByteArray EncodeReportText(const QString& text);

/// Writes the report of the rows into the folder under the chosen name, as a new file (never through
/// a link, never over a file that came meanwhile: the next free name is taken then) with the
/// permissions of a document. The file's path; empty, with `failure` saying why in the system's
/// words, when it could not be written whole, and then nothing of it is left.
QString WriteListReport(const QString& folder, const QList<const CReportRow*>& rows, QString* failure = nullptr);

/// What the user is told when the report could not be written, for the reason `failure`.
QString ReportNotWrittenText(const QString& failure);

/// What the user is told when no program opened the report written at `path`.
QString ReportNotOpenedText(const QString& path);
