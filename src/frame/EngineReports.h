#pragma once
// @short What the frame does with a report of the engine program: the store's size to the exporter,
// each finished PST file to the frame's two lists.

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

class CStoreExporter;

/// Applies one report the engine sent to the frame. A size report (id 3, 8 bytes) becomes the
/// exporter's reported store size; a file report (id 4, 1200 bytes) appends its file name and store
/// name to the two lists. Anything else, and every report while there is no exporter, is ignored
/// (false).
bool ApplyEngineReport(quint32 id, const QByteArray& record, CStoreExporter* exporter, QStringList& savedPstFiles,
                       QStringList& pstStoreNames);
