#pragma once
// @short Item kinds and item field records.

#include <QDateTime>
#include <QTimeZone>
#include <QString>

int GetItemKind(const QString& messageClass);
QString FormatItemRecords(const QString& itemText);
QDateTime FileTimeToDate(qint64 fileTime);
QString ClearBlankText(const QString& text);
