#pragma once
// @short The mail store's folder ids: a small file of our own in the Maildir root that gives every
// folder a stable 32-bit id, never given to another folder.

#include <QHash>
#include <QString>
#include <QStringList>

class CMaildirFolderIds
{
public:
    /// The file's name in the root.
    static constexpr const char* kFileName = "tabrix-folder-ids";

    explicit CMaildirFolderIds(const QString& root);

    /// Fills `ids` with the id of every folder in `folders` (the folders' directory names below the
    /// root). Folders the file does not know yet get the next unused ids, in the order given; folders
    /// that are gone are forgotten, and their ids are never given again. The file is rewritten whole
    /// and atomically, under a lock that other copies of the program respect. False, with `ids`
    /// untouched, when the file cannot be read, locked or written.
    bool Assign(const QStringList& folders, QHash<QString, quint32>& ids);

private:
    struct Contents {
        quint32 next = 1;
        QHash<QString, quint32> ids;
    };
    bool Read(Contents& contents) const;
    bool Write(const Contents& contents) const;

    QString m_root;
    QString m_path;
};
