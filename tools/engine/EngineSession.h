#pragma once
// @short The engine's answers to the exporter's records: it opens a new PST store (or MSG output),
// takes folders and items as they come, reports the store's size and files, finishes the output when
// it is closed, and removes what it had not finished when its exporter is gone.

#include "EmlItem.h"
#include "ItemWriter.h"

#include "store/writer/StoreAppender.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace engine {

/// How often an engine left alone looks whether its sender is still there.
constexpr int kSenderCheckMs = 5 * 1000;
/// With nothing arriving this long from a sender that named no receiver, the engine is left alone.
constexpr qint64 kOrphanIdleMs = 60 * 1000;

class CEngineSession
{
public:
    /// Sends a report to the receiver titled `title`; false when it could not be delivered. Called
    /// on the thread that handles the records.
    using ReportSender = std::function<bool(const QString& title, quint32 id, const QByteArray& report)>;

    /// `headerFile` is the item header file read beside every item; `title`, the engine's own, names
    /// the stores it has not finished (UnfinishedStorePrefix).
    explicit CEngineSession(QString headerFile, QString title = QString());
    ~CEngineSession();

    void SetReportSender(ReportSender send) { m_send = std::move(send); }

    /// Handles one record from the sender whose receiver is titled `senderTitle`; the result is the
    /// answer: kEngineAccepted when the record was taken (an item once its files are in hand: it is
    /// written while the next record is awaited), with kEngineEarlierItemLost added when the item
    /// taken before it could not be written after all.
    quint32 Handle(const QString& senderTitle, quint32 id, const QByteArray& record);

    /// Waits until the item in hand is written (what became of it is told with the next answer),
    /// and reports the store's size.
    void WaitForItemInHand()
    {
        Settle();
        SendPendingReports();
    }
    /// Sends the store's size after the item last written, if not sent yet: called once the answer
    /// to the record in hand is out (a store that is closed sends it before its file's report).
    void SendPendingReports();

    /// Finishes the output: the item in hand is written, the open store laid out, closed, given its
    /// final name and reported. False when a store could not be finished whole: nothing of it is left.
    bool Finish();
    /// Ends the output without finishing it, as when the exporter is gone: the item in hand is
    /// waited for, and the open store removed under its unfinished name, never named or reported.
    void Abandon();
    /// A close (or abandon) record has been handled: the program may end.
    bool Closed() const { return m_closed; }

    /// The receiver the reports go to (from the last record's sender).
    QString ReportTitle() const { return m_reportTo; }
    /// True when an engine idle for `idleMs` has lost its exporter: the receiver its sender named
    /// (`senderKnown`) no longer listens, or a sender that named none has long been silent.
    static bool IsOrphaned(qint64 idleMs, bool senderKnown, bool senderAlive)
    {
        return senderKnown ? idleMs >= kSenderCheckMs && !senderAlive : idleMs >= kOrphanIdleMs;
    }

    /// Why the last item was refused or lost, when it was for its files or its writing.
    QString LastError() const { return m_lastError; }

    /// The PST files finished so far (full paths), in order.
    QStringList FinishedStores() const { return m_finished; }

private:
    enum class Output { None, Pst, Msg };

    quint32 Open(const QByteArray& record);
    quint32 Folder(const QByteArray& record);
    quint32 Item(const QByteArray& record);
    /// Checks an item record against the output and reads the item's files; false when it cannot be taken.
    bool ReadItemRecord(const QByteArray& record, ItemFiles& files, QString& msgTarget);
    quint32 Close();
    /// The abandon record: the output ends as Abandon ends it, and the program may end.
    quint32 GiveUp();
    quint32 SizeRequest();
    /// Starts a store under its unfinished name; the first free store name is kept for its finish.
    bool StartStore();
    /// The path of the first store name from number `n` on that no file holds; empty when none fits.
    QString FreeStorePath(int n) const;
    bool FinishStore();
    /// Gives the closed store at `unfinished` the name kept for it, or the next free one should that
    /// have been taken meanwhile; the final path, or empty when it cannot be named.
    QString NameFinishedStore(const QString& unfinished) const;
    void Report(const QString& to, quint32 id, const QByteArray& report) const;
    /// Waits for the item in hand; once it is written, the store's size waits to be reported. A
    /// lost one is noted for the next answer, after which this output takes no more items.
    void Settle();

    QString m_headerFile;
    QString m_title;
    ReportSender m_send;
    QString m_reportTo;
    Output m_output = Output::None;
    QString m_destination;  // folder of the PST files, with its separator
    QString m_storeName;    // as the exporter gave it
    std::unique_ptr<storewriter::CStoreAppender> m_store; // written under its unfinished name
    QString m_finalPath;       // the name the open store takes once finished
    int m_unfinishedStores = 0; // numbers the unfinished names of this run
    uint32_t m_folder = 0;      // the folder the next items go into
    bool m_haveFolder = false;
    bool m_closed = false;
    QStringList m_finished;
    QString m_lastError;
    CItemWriter m_writer;
    bool m_earlierItemLost = false; // said with the next answer
    bool m_outputBroken = false;    // an item was lost: nothing more is taken until the next open
    qint64 m_writtenSize = -1;      // the store's size after the item in hand, set by its writing thread
    qint64 m_sizeToReport = -1;     // the store's size after the item settled last, until reported
};

} // namespace engine
