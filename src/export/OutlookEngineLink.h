#pragma once
// @short The link to the engine program: starts it, finds it by its title, hands it the records and ends it.

#include "export/ExportOutput.h"
#include "platform/CopyData.h"

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QStringList>

#include <functional>

/// A progress text of the link for an optional status window (sent, never posted).
inline constexpr QEvent::Type kEngineStatusEvent = QEvent::Type(QEvent::User + 203);

class CEngineStatusEvent : public QEvent
{
public:
    explicit CEngineStatusEvent(QString text)
        : QEvent(kEngineStatusEvent), text(std::move(text))
    {
    }
    QString text;
};

class COutlookEngineLink : public IOutlookEngine
{
public:
    /// The engine program's file name, beside the viewer.
    static constexpr const char* kEngineFileName = "Vantrel Tabrix Outlook Engine.exe";
    /// How long one record may wait for the engine's answer; a longer silence counts as an engine gone.
    static constexpr int kAnswerTimeoutMs = 120000;

    /// Waits `ms` milliseconds between the link's tries.
    using Sleeper = std::function<void(int ms)>;
    /// Starts the program with its arguments, detached, without a shell; the result is not waited for.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    COutlookEngineLink();

    bool Start(const QString& folder, const QString& storeName, const QString& arg3, const QString& arg4,
               const QString& arg5, const QString& arg6, QWidget* statusWindow, quint8 flag) override;
    bool SendFolder(const QString& folderPath, int folderType) override;
    bool SendItem(const QString& folder, const QString& msgTarget) override;
    bool PostItem(const QString& folder, const QString& msgTarget) override;
    bool TakeItemAnswer() override;
    bool ReportStoreSize() override;
    /// Also removes what the engine left of a store it did not finish, should it have died.
    bool Close() override;
    /// The store of the engine's run is removed whether or not the engine answered.
    void Abandon() override;
    int TakeLostItems() override;
    /// The private folder of the engine last started, named after its title.
    QString ItemHeaderFolder() override;

    /// Sends one record to the engine titled `title` and waits for its answer, handling the reports
    /// that reach the main receiver meanwhile; true when the engine accepted it. An answer saying
    /// that the item before was lost is counted for TakeLostItems().
    bool SendRecord(const QString& title, quint32 id, const QByteArray& record, QString& lastError);
    /// Whether the engine titled `title` can be reached: one try, then up to three more a second apart.
    bool FindEngineWindow(const QString& title);
    void SetLastError(const QString& text) { m_lastError = text; }
    QString LastError() const { return m_lastError; }
    /// The title of the engine last started (empty before the first Start).
    QString WindowTitle() const { return m_windowTitle; }
    /// True once the engine of the latest Start could not be reached or was closed: nothing more is sent to it.
    bool EngineGone() const { return m_gone; }

    // Seams for tests: the folder holding the engine program, the waits, the start of the program.
    void SetEngineFolder(const QString& folder) { m_engineFolder = folder; }
    void SetSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }
    void SetLauncher(Launcher launcher) { m_launch = std::move(launcher); }
    void SetAnswerTimeout(int ms) { m_answerTimeoutMs = ms; }

private:
    void Status(QWidget* window, const QString& text) const;
    /// Sends the engine the record that ends it (a close, or the abandon record); true when it
    /// answered that it took it. Nothing more is sent to that engine afterwards.
    bool EndEngine(quint32 id);
    /// After an engine has ended: its item header folder goes, and when `removeStore`, or when it
    /// could not finish it, the store it left unfinished.
    void ForgetEngine(bool removeStore);
    /// Reads the answer to the item posted last, if it is still owed; the answer waits in
    /// m_postedItemTaken for TakeItemAnswer().
    void SettlePostedItem();
    /// Notes an answer of the engine: whether it took the record, and whether the item before was lost.
    bool NoteAnswer(quint32 answer);
    /// The engine of the latest Start stopped answering: nothing more goes to it, and the part-files
    /// of the MSG files it may have been writing are removed (it cannot, once killed).
    void NoteEngineLost();

    QString m_windowTitle;
    QString m_storeFolder; // where the engine of the latest Start writes its PST, if it does
    CCopyDataChannel m_channel; // kept to the engine for the records of one run
    QString m_lastError;
    bool m_gone = false;
    int m_lostItems = 0;
    bool m_itemPosted = false;     // an item's answer is still owed
    bool m_postedItemTaken = true; // the answer to the item posted last, until taken
    /// The MSG files of the last two items handed over, oldest first: the engine may be writing
    /// either until the answer to the record after it.
    QStringList m_msgTargets;
    QString m_engineFolder;
    Sleeper m_sleep;
    Launcher m_launch;
    int m_answerTimeoutMs = kAnswerTimeoutMs;
};
