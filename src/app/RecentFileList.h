#pragma once
// @short The recent-file list kept in the profile under "Recent File List" as "File1" to "FileN".

#include <QStringList>

class CRecentFileList
{
public:
    explicit CRecentFileList(int size = 4);

    /// Reads "File1" to "FileN"; missing or empty values leave no entry.
    void ReadList();
    /// Writes the entries in order and removes values beyond them.
    void WriteList() const;
    /// Puts `path` first; an entry already in the list moves up; the oldest falls off.
    void Add(const QString& path);

    QStringList Entries() const { return m_entries; }
    int Size() const { return m_size; }

    static constexpr const char* kSection = "Recent File List";

private:
    int m_size;
    QStringList m_entries;
};
