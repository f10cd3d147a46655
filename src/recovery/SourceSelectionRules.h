#pragma once
// @short What the source-selection dialog decides without a window: its checks in order, the in-use
// test, the first STM file of a folder and the private working folder.

#include <QString>
#include <QStringList>

#include <functional>

namespace sourceselection {

inline constexpr const char* kInvalidLogFolder = "Please provide a valid path for log files...";
inline constexpr const char* kInvalidPstPath = "Please provide a valid path for PST file...";
inline constexpr const char* kInvalidTempFolder = "Please provide a valid path for temporary folder...";
inline constexpr const char* kNotPstFile = "Please provide a valid PST file path...";
inline constexpr const char* kNotStmFile = "Please provide a valid STM file path...";
inline constexpr const char* kTempNotFolder = "Please provide a valid Temp path...";
inline constexpr const char* kLogNotFolder = "Please provide a valid Log path...";
inline constexpr const char* kFileInUse = "Unable to open file , Please be sure that its not shared";

/// The working folder's name under the temporary folder.
inline constexpr const char* kWorkingFolderName = "TempBkp";

/// The four texts the dialog reads, and hands to its owner after a successful OK.
struct Selection {
    QString logFolder;
    QString pstFile;
    QString stmFile;
    QString tempFolder;
};

/// The message of the first check that fails, in the dialog's order; empty when all pass.
/// `isFileInUse` answers for the store and the STM file.
QString FirstFailedCheck(const Selection& selection, const std::function<bool(const QString&)>& isFileInUse);

/// True when the path is empty or its upper-cased form contains `part` (given in upper case).
bool PathContainsText(const QString& path, const QString& part);

} // namespace sourceselection

using sourceselection::PathContainsText;

/// `folder` (ending in a separator) followed by the name of its first entry matching "*.stm" (the
/// case ignored, entries in name order); empty when it has none.
QString FindFirstStmFile(const QString& folder);

/// Owns one open file descriptor and closes it when done; -1 means none.
class CFileHandleHolder
{
public:
    explicit CFileHandleHolder(int handle = -1) : m_handle(handle) {}
    virtual ~CFileHandleHolder() { Close(); }
    CFileHandleHolder(const CFileHandleHolder&) = delete;
    CFileHandleHolder& operator=(const CFileHandleHolder&) = delete;

    void Close();
    int Handle() const { return m_handle; }

private:
    int m_handle;
};

/// Whether a file cannot be had for reading alone: it is missing, cannot be opened, is no regular
/// file, or another program holds a lock on it. An empty path or one of the exempt paths (compared
/// upper-cased) is never in use.
bool IsFileInUse(const QString& path, const QStringList& exemptPaths);

/// Creates the working folder under `tempFolder`: "TempBkp/" when that is new, else the first new
/// "TempBkp/((n))/" for n = 0, 1, ... Every folder is created new and private (0700). When "TempBkp"
/// is not a real folder of this user (a link, a file, someone else's), a fresh private
/// "TempBkp-XXXXXX/" beside it is used instead. Returns the folder with its trailing separator; a
/// failure to create it is not reported, and empty only when no safe folder could be had.
QString CreateWorkingFolder(const QString& tempFolder);
