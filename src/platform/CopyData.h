#pragma once
// @short Fixed-size records between two processes of one user, over private local sockets: the
// program's stand-in for a window that receives WM_COPYDATA and answers each record with a number.
//
// A receiver listens on a socket named after its "window title", inside a folder only the user can
// enter (0700, owned by the user, never a link). A sender connects, proves nothing but its user id
// (both ends refuse a peer of another user, by the socket's peer credentials), and writes:
//
//   hello:  u32 magic 0x31584254 ("TBX1"), u32 n, n bytes: the UTF-8 title of the sender's own
//           receiver (its "wParam window"; empty when it has none)
//   record: u32 id, u32 size, size bytes            (repeated; all numbers little-endian)
//
// and the receiver answers every record with a u32 result (non-zero: accepted). A record of id
// kCopyDataClose (WM_CLOSE's value) and size 0 asks the receiver to end.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

constexpr quint32 kCopyDataMagic = 0x31584254u;
constexpr quint32 kCopyDataClose = 0x0010u;
/// Records larger than this are refused without being read.
constexpr quint32 kCopyDataMaxRecord = 1u << 20;

/// The private folder that holds every receiver's socket (made 0700 when missing); empty when no
/// private folder can be had.
QString CopyDataSocketFolder();
/// The socket path of the receiver titled `title`.
QString CopyDataSocketPath(const QString& title);

/// A listening receiver. Records are handled on the thread that owns it: from the Qt event loop of
/// that thread, and from ServicePending() (which a sender waiting for its own answer calls, so that
/// a record sent back meanwhile is handled before that send returns).
class CCopyDataReceiver
{
public:
    /// Called for each record: the sender's title (from its hello), the record id and bytes; the
    /// result is the answer sent back.
    using Handler = std::function<quint32(const QString& senderTitle, quint32 id, const QByteArray& record)>;

    CCopyDataReceiver();
    ~CCopyDataReceiver();
    CCopyDataReceiver(const CCopyDataReceiver&) = delete;
    CCopyDataReceiver& operator=(const CCopyDataReceiver&) = delete;

    /// Starts listening under `title`; false when the socket cannot be made (a live receiver of
    /// that title, no private folder). A stale socket file of a dead receiver is replaced.
    bool Listen(const QString& title, Handler handler);
    void Stop();
    bool IsListening() const;
    QString Title() const;

    /// Accepts waiting connections and handles every complete record that has arrived, waiting at
    /// most `waitMs` for the first one. Returns the number of records handled.
    int ServicePending(int waitMs = 0);

private:
    friend struct CopyDataAccess; // lets a waiting sender poll this receiver's sockets
    struct Impl;
    std::unique_ptr<Impl> d;
};

/// The receiver of this process that stands for its main window (the "wParam" of what it sends);
/// none unless one is registered.
void SetMainCopyDataReceiver(CCopyDataReceiver* receiver);
CCopyDataReceiver* MainCopyDataReceiver();

/// True when a receiver titled `title` accepts a connection now (FindWindow's stand-in, one try).
bool CopyDataReceiverExists(const QString& title);

/// Sends one record to the receiver titled `title` and waits for its answer, while handling the
/// records that arrive meanwhile at `serviceWhileWaiting` (may be null). False when no receiver
/// answers (none listening, another user's, the connection lost); otherwise true with `answer` set.
/// `timeoutMs` bounds the wait for the answer (-1: no bound). `connected`, when given, tells whether
/// a receiver was reached at all: when it was, the record may have been taken even without an answer.
bool SendCopyData(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
                  quint32& answer, CCopyDataReceiver* serviceWhileWaiting, int timeoutMs = -1,
                  bool* connected = nullptr);

/// A connection kept to one receiver by a sender that sends it many records in turn: made on the
/// first record, used again while the receiver keeps it open, made anew when the receiver or the
/// titles change. Same answers as SendCopyData; the connection is dropped after any failed send.
/// One thread uses a channel at a time.
class CCopyDataChannel
{
public:
    CCopyDataChannel();
    ~CCopyDataChannel();
    CCopyDataChannel(const CCopyDataChannel&) = delete;
    CCopyDataChannel& operator=(const CCopyDataChannel&) = delete;

    /// As SendCopyData. `connected` is true when the record went out on a connection that was open
    /// at the other end (kept or new): then it may have been taken even without an answer.
    bool Send(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
              quint32& answer, CCopyDataReceiver* serviceWhileWaiting, int timeoutMs = -1, bool* connected = nullptr);
    /// Sends a record without waiting for its answer, which TakeAnswer() reads, or which is read
    /// (and dropped) before the next record goes out. False when it could not be written whole to a
    /// receiver; `connected` as for Send.
    bool Post(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
              int timeoutMs = -1, bool* connected = nullptr);
    /// Reads the answer to the oldest record posted and not yet answered, handling the records that
    /// arrive meanwhile at `serviceWhileWaiting`. False when none is owed, or when the receiver did
    /// not answer in time (the connection is then dropped).
    bool TakeAnswer(quint32& answer, CCopyDataReceiver* serviceWhileWaiting, int timeoutMs = -1);
    void Close();

private:
    // Makes sure a connection to `title` is open and owes no answers; a new one's hello goes into `out`.
    bool Open(const QString& title, const QString& senderTitle, QByteArray& out, const QDeadlineTimer& deadline,
              CCopyDataReceiver* serviceWhileWaiting);
    // Writes one record whole on an open connection (made when needed); its answer is then owed.
    bool WriteRecord(const QString& title, const QString& senderTitle, quint32 id, const QByteArray& record,
                     const QDeadlineTimer& deadline, CCopyDataReceiver* serviceWhileWaiting, bool* connected);
    // Reads the answer owed first; the connection is dropped when none comes.
    bool ReadAnswer(quint32& answer, const QDeadlineTimer& deadline, CCopyDataReceiver* serviceWhileWaiting);

    int m_fd = -1;
    int m_unanswered = 0; // records posted whose answers are still to be read
    QString m_title;
    QString m_sender;
};
