#pragma once
// @short Writes a new store file message by message: each message's blocks go to the file as it
// arrives, and its folders, their tables and the store's indexes are laid out when it is closed.

#include "store/writer/StoreBuilder.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace storewriter {

class CStoreAppender
{
public:
    CStoreAppender();
    /// An open store is closed (finished) first.
    ~CStoreAppender();
    CStoreAppender(const CStoreAppender&) = delete;
    CStoreAppender& operator=(const CStoreAppender&) = delete;

    /// Creates `path` as an empty store named `displayName`, readable by its owner alone until it is
    /// closed whole; false (and nothing touched) when the path exists already, even as a link, or
    /// cannot be created.
    bool Create(const QString& path, const QString& displayName, EStoreLayout layout = EStoreLayout::Unicode64,
                EStoreEncoding encoding = EStoreEncoding::Permutative);
    bool IsOpen() const { return m_open != nullptr; }
    QString Path() const { return m_path; }
    QString DisplayName() const { return m_displayName; }

    /// The folder that `names` lead to below the top folder, made with `containerClass` where it is
    /// missing (a folder that exists keeps its class); 0 when the store is not open or a name is empty.
    uint32_t Folder(const QStringList& names, const QString& containerClass);
    /// Appends a message to a folder this store gave; false when it was not written whole.
    bool AddMessage(uint32_t folder, const SMessage& message);
    /// Bytes the store takes on disk so far.
    qint64 Size() const;
    int MessageCount() const;

    /// Lays out the folders and indexes and closes the file; false when the store could not be
    /// finished whole. The store is closed either way.
    bool Close();
    /// Removes an open store's file without laying it out: what was written of it is gone.
    void Discard();
    /// Why the last call failed.
    QString ErrorString() const { return m_error; }

private:
    struct SOpen;
    std::unique_ptr<SOpen> m_open;
    QString m_path;
    QString m_displayName;
    QString m_error;
};

} // namespace storewriter
