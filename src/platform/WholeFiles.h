#pragma once
// @short Files written and read back whole through the system's own calls, so that a write, a close
// or a reading that fails or comes back short is seen, with the system's reason for it (Qt's files
// take a short write without a reason, and a failed flush on close without a word).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <limits>
#include <optional>

/// What a failed write of `path` tells the user: "writing <path> failed: <the system's text>".
QString FileWriteFailure(const QString& path, int error);
/// The same for a reading: "reading <path> failed: <the system's text>".
QString FileReadFailure(const QString& path, int error);

/// One file written from its start (or appended to). Nothing it leaves stands as whole that was
/// not: a file given up, or left unclosed when the writer goes, is removed (a file that stood
/// before and was appended to is cut back to where the writer started).
class CFileWriter
{
public:
    /// As `permissions`: a file the writer creates gets 0666 less the process's file mask, as a
    /// document the user saves does.
    static constexpr int kDocumentPermissions = -1;

    enum class Mode {
        New,     ///< a new file; anything already under the name (a link too) is refused
        Replace, ///< a new file, or an existing one emptied first
        Append,  ///< an existing file grown at its end, or a new one
        /// an existing file written over from its start and cut to what was written, or a new one:
        /// the file system keeps the file rather than emptying it or making a new one
        Overwrite,
    };

    CFileWriter() = default;
    ~CFileWriter();
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    /// Opens `path` (a link in its last component is never followed); a file it creates takes
    /// exactly `permissions`, and a file that stood under the name keeps its own. False, with the
    /// reason kept, when it cannot be had.
    bool Open(const QString& path, Mode mode, int permissions = 0600);
    bool IsOpen() const { return m_fd >= 0; }
    /// Writes in pieces, ticking this thread's keep-alive after each; false when any piece fails.
    bool Write(const char* data, qint64 size);
    bool Write(QByteArrayView bytes) { return Write(bytes.data(), bytes.size()); }
    /// Appends the whole of `source`, read to the size it has as it is opened; false when it cannot
    /// be read that far, or written.
    bool CopyFrom(const QString& source);
    /// Closes the file, which stays only when every write reached it; false otherwise.
    bool Close();
    /// Closes and removes the file (or cuts an appended one back).
    void Discard();

    QString Path() const { return m_path; }
    /// Bytes written since it was opened.
    qint64 Written() const { return m_written; }
    /// Why the first thing that failed did, as FileWriteFailure or FileReadFailure tell it; empty
    /// while nothing has failed.
    QString Failure() const { return m_failure; }
    /// The system's error number of that failure; 0 while nothing has failed.
    int Error() const { return m_error; }
    /// Whether that failure was a reading (of CopyFrom's source) rather than a writing.
    bool FailedReading() const { return m_failedReading; }

private:
    bool Fail(const QString& path, int error, bool reading);

    int m_fd = -1;
    QString m_path;
    Mode m_mode = Mode::New;
    bool m_created = false; // made by this writer, not one that stood under the name
    qint64 m_start = 0; // where an appended file ended
    qint64 m_written = 0;
    QString m_failure;
    int m_error = 0;
    bool m_failedReading = false;
};

/// Writes `bytes` as the whole content of `path` (Replace or New) and closes it; false, with
/// `failure` saying why, when it could not be written whole (nothing is left under the name then).
bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* failure = nullptr,
                    CFileWriter::Mode mode = CFileWriter::Mode::Replace, int permissions = 0600);

/// The whole of the regular file `path`, as long as it is when opened; nullopt, with `failure`
/// saying why, when it cannot be opened, holds more than `maxBytes` or cannot be read that far.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString* failure = nullptr,
                                        qint64 maxBytes = std::numeric_limits<qint64>::max());
