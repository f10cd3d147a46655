#pragma once
// @short Reads the rows of a listing's message files on several threads, ahead of the walk and in its order.

#include "views/ReportRow.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThreadPool;

/// One walk's reading ahead. The walk announces each folder's candidates as it reads the folder (they
/// come before anything announced earlier that is still to come: the walk is depth-first) and takes
/// each file's reading when it meets the file, on its own thread. Readings run on the pool's threads,
/// each wholly on one thread, at most a window ahead of the walk; whatever the walk passes over, or
/// has not taken when this object goes, is dropped. Going never waits for a reading under way.
class CMessageRowReadAhead {
public:
    /// Reads one file's row; runs on a pool thread.
    using Reader = std::function<CReportRow(const QString& path)>;

    /// `window`: the most readings held or under way ahead of the walk.
    CMessageRowReadAhead(QThreadPool& pool, Reader reader, int window = kDefaultWindow);
    ~CMessageRowReadAhead();
    CMessageRowReadAhead(const CMessageRowReadAhead&) = delete;
    CMessageRowReadAhead& operator=(const CMessageRowReadAhead&) = delete;

    /// The candidates of a folder the walk has just read, in the order it meets them.
    void FolderRead(const QStringList& candidates);

    /// The reading of the file the walk has met. Until it is ready, `whileWaiting` runs every few
    /// milliseconds (the walk's pump, so that the window keeps answering).
    CReportRow Take(const QString& path, const std::function<void()>& whileWaiting);

    /// How many readings are held or under way ahead of the walk (for checks).
    int Ahead() const;

    static constexpr int kDefaultWindow = 64;

private:
    struct Session;
    std::shared_ptr<Session> m_session;
};
