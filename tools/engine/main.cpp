// The outside engine: started with a window title as its only argument, it listens under that title
// for the exporter's records and writes the PST store or MSG files they ask for.
#include "EmlItem.h"
#include "EngineSession.h"

#include "export/WorkFolders.h"
#include "platform/CopyData.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

namespace {

/// A report that is not taken within this long is given up.
constexpr int kReportTimeoutMs = 10 * 1000;

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit (inherited from the exporter) fails the write that passes it, so that the
    // store is removed and the item told lost, rather than ending the engine mid-store.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2 || arguments.at(1).isEmpty())
        return 2;
    const QString title = arguments.at(1);

    // Without its private folder there is no header file to read, and every item is refused.
    const QString temp = GetEngineTempFolder(title);
    // Reports go over one connection kept to the receiver they are for (made before the session,
    // which may still report as it ends).
    CCopyDataChannel reports;
    engine::CEngineSession session(temp.isEmpty() ? QString() : temp + engine::kItemHeaderFile, title);
    CCopyDataReceiver receiver;
    QElapsedTimer idle;
    idle.start();
    // A report is posted (the size of the store just after an answer, the file of a store before
    // the answer to the close), and its own answer is read with the next report.
    session.SetReportSender([&](const QString& to, quint32 id, const QByteArray& report) {
        return reports.Post(to, title, id, report, kReportTimeoutMs);
    });
    const bool listening = receiver.Listen(title, [&](const QString& sender, quint32 id, const QByteArray& record) {
        idle.restart();
        return session.Handle(sender, id, record);
    });
    if (!listening)
        return 1;

    // Records are waited for here rather than in an event loop, so that each is answered as soon
    // as it arrives; the store's size goes out once the answer has. Left alone by an exporter that
    // has gone, the engine removes what it had not finished and ends: only a close finishes a store.
    bool orphaned = false;
    while (!session.Closed() && !orphaned) {
        receiver.ServicePending(engine::kSenderCheckMs);
        session.SendPendingReports();
        if (idle.elapsed() >= engine::kSenderCheckMs) {
            const QString sender = session.ReportTitle();
            orphaned = engine::CEngineSession::IsOrphaned(idle.elapsed(), !sender.isEmpty(),
                                                          !sender.isEmpty() && CopyDataReceiverExists(sender));
        }
    }
    receiver.Stop();
    if (orphaned)
        session.Abandon();
    DeleteFolderTree(temp);
    return 0;
}
