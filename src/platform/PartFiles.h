#pragma once
// @short Files in passing written beside their target: hidden, named with this program's mark, made
// exclusively and held under a lock while their writer lives, so that what a writer that died left is
// known and removed, and nobody else's file ever is.

#include <QString>

class CFileWriter;

/// The mark that begins the name of every part-file, followed by a random tail of lower-case letters
/// and digits.
inline constexpr char kPartFileMark[] = ".tabrix-eml-part-";

/// Whether `name` (a file name, no folder) is one a part-file is given.
bool IsPartFileName(const QByteArray& name);

/// One part-file, locked from its creation until this object goes or Release is called. The lock is
/// the kernel's (flock), so it goes with its process however that ends, and it is held apart from the
/// writer's handle, so that it outlasts the writer's close until the file has taken its own name.
class CPartFile
{
public:
    CPartFile() = default;
    ~CPartFile() { Release(); }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    /// Opens `out` on a new part-file in the folder of `target`, made exclusively, readable and
    /// writable by its owner alone, and locks it. False when none can be had.
    bool Open(const QString& target, CFileWriter& out);
    /// The system's error number of why Open failed.
    int Error() const { return m_error; }
    QString Path() const { return m_path; }
    /// Gives the part-file `permissions`; false, with errno set, when it cannot.
    bool SetPermissions(int permissions);
    /// Lets the lock go; the file itself is the writer's to rename or remove.
    void Release();

private:
    int m_lockFd = -1;
    int m_error = 0;
    QString m_path;
};

/// Removes from `folder` the part-files whose writer is gone: regular files of this user with a
/// part-file's name that nobody holds locked. A link, a folder, another user's file or any other name
/// is never touched. Returns how many it removed.
int RemoveLeftoverPartFiles(const QString& folder);
