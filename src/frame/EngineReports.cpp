/*
 * Dispatches one engine report by its id: the matching type's Read parses the record, and only on
 * success does it reach the exporter or the two lists. A null exporter, an unknown id or a record
 * that fails to read returns false and changes nothing.
 */
#include "frame/EngineReports.h"

#include "export/EngineRecords.h"
#include "export/StoreExporter.h"

bool ApplyEngineReport(quint32 id, const QByteArray& record, CStoreExporter* exporter, QStringList& savedPstFiles,
                       QStringList& pstStoreNames)
{
    if (!exporter)
        return false;
    if (id == EngineSizeReport::kId) {
        EngineSizeReport report;
        if (!EngineSizeReport::Read(record, report))
            return false;
        exporter->SetReportedStoreSize(report.size);
        return true;
    }
    if (id == EngineFileReport::kId) {
        EngineFileReport report;
        if (!EngineFileReport::Read(record, report))
            return false;
        // Both lists grow together, so entry i of each describes the same saved file.
        savedPstFiles.append(report.fileName);
        pstStoreNames.append(report.storeName);
        return true;
    }
    return false;
}
