#pragma once
// @short The private folder one export works in, inside the work folder, held while the export lives;
// and the removal of the folders of exports whose process is gone.

#include <QByteArray>
#include <QString>

/// The mark that begins the name of an export's own work folder, followed by a new GUID.
inline constexpr char kExportWorkFolderMark[] = "tabrix-export-";

/// Whether `name` (no folder) is one an export's work folder is given: the mark and a GUID.
bool IsExportWorkFolderName(const QByteArray& name);

/// The folder one export works in: "tabrix-export-{GUID}/" in the work folder, 0700, locked from its
/// making until it is removed. The lock is the kernel's (flock on the folder): it goes with the
/// process however that ends, so no process id that another process may take again decides, and it
/// is its holder's alone, also against another export in the same process.
class CExportWorkFolder
{
public:
    CExportWorkFolder() = default;
    ~CExportWorkFolder() { Remove(); }
    CExportWorkFolder(const CExportWorkFolder&) = delete;
    CExportWorkFolder& operator=(const CExportWorkFolder&) = delete;

    /// Removes from `base` the folders of exports that are gone, then makes this export's own there.
    /// False when it cannot be made.
    bool Make(const QString& base);
    /// The folder, with its trailing separator; empty while there is none.
    QString Path() const { return m_path; }
    /// Removes the folder with everything in it and lets the lock go.
    void Remove();

private:
    int m_lockFd = -1;
    QString m_path;
};

/// Removes from `base` the work folders of exports whose process is gone: folders of this user named
/// with the mark that nobody holds locked, with everything in them (links inside removed as links).
/// A link, another user's folder, any other name and a live export's folder are left, and so, quietly,
/// is a folder that cannot be removed. Returns how many it removed.
int RemoveGoneExportWorkFolders(const QString& base);
