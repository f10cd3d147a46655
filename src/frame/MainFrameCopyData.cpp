// The frame's record receiver: the engine program's reports arrive here.
#include "frame/MainFrame.h"

#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "platform/Guid.h"

void CMainFrame::InitCopyData()
{
    auto receiver = std::make_unique<CCopyDataReceiver>();
    const bool listening = receiver->Listen(QStringLiteral("<FRAME>") + NewGuidString(),
                                            [this](const QString& sender, quint32 id, const QByteArray& record) {
                                                return OnCopyData(sender, id, record);
                                            });
    if (!listening)
        return; // the engine then reports to nobody; the export itself still runs
    m_copyData = std::move(receiver);
    SetMainCopyDataReceiver(m_copyData.get());
}

quint32 CMainFrame::OnCopyData(const QString& sender, quint32 id, const QByteArray& record)
{
    Q_UNUSED(sender);
    ApplyEngineReport(id, record, m_exporter, m_state.savedPstFiles, m_state.pstStoreNames);
    return 0;
}
