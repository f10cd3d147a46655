#pragma once
// @short The user's local mail store: a Maildir++ tree (as Dovecot lays it out) behind the store
// namespace, folder and message-stream members that the store writer and the folder picker call.

#include "platform/HResult.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <memory>

using STOREFOLDERID = quint32;
using MESSAGEID = quint32;
/// An open sub-folder enumeration; 0 is none.
using HENUMSTORE = quint32;

/// The store's root folder: the Maildir itself.
inline constexpr STOREFOLDERID FOLDERID_ROOT = 0;

/// One folder as an enumeration gives it.
struct FOLDERPROPS {
    quint32 cbSize = 0;
    STOREFOLDERID dwFolderId = 0;
    qint32 cSubFolders = 0;
    quint32 sfType = 0; // no folder here is special
    quint32 cUnread = 0;
    quint32 cMessage = 0;
    /// The name in the locale's multibyte encoding (UTF-8), zero-terminated; a longer name is cut
    /// between two characters.
    char szName[256] = {};
};
static_assert(sizeof(FOLDERPROPS) == 280);

struct MESSAGEIDLIST {
    quint32 cbSize = 0;
    quint32 cMsgs = 0;
    const MESSAGEID* prgdwMsgId = nullptr;
};

/// The root the store lives in: $MAILDIR when set, else "Maildir" in the user's home; empty when
/// neither is known.
QString StoreNamespaceRoot();

/// A new message being written: it is invisible until its folder commits it.
class IStream
{
public:
    virtual ~IStream() = default;
    /// Appends `cb` bytes; `written` (may be null) receives how many were taken. A failed write
    /// spoils the message: it can no longer be committed.
    virtual HRESULT Write(const void* pv, quint32 cb, quint32* written) = 0;
    /// Lets go of the stream; a message not committed by then is thrown away.
    virtual void Release() = 0;
};

class CMaildirMessageStream;

/// One folder of the store, opened for new messages.
class IStoreFolder
{
public:
    IStoreFolder(STOREFOLDERID id, const QString& path);
    ~IStoreFolder();

    STOREFOLDERID Id() const { return m_id; }
    QString Path() const { return m_path; }

    /// A stream for a new message (a file in tmp/) and the id the message will have.
    HRESULT CreateStream(std::unique_ptr<IStream>& stream, MESSAGEID& id);
    /// Delivers the stream's message into new/ under its unique name, whole or not at all.
    HRESULT CommitStream(IStream& stream, MESSAGEID id);
    /// Gives or takes away the seen flag of committed messages of this folder.
    HRESULT MarkMessagesAsRead(bool read, const MESSAGEIDLIST& list);
    /// The committed message's file name in new/ or cur/; empty for an unknown id.
    QString MessageFile(MESSAGEID id) const;
    /// Why the last failing call failed, for the user.
    QString LastError() const { return m_lastError; }

private:
    STOREFOLDERID m_id;
    QString m_path;
    MESSAGEID m_nextMessage = 1;
    QString m_lastError;
    QHash<MESSAGEID, QString> m_committed; // id -> path below the folder ("new/..." or "cur/...")
};

/// The store as a whole: its folders, their ids and names.
class IStoreNamespace
{
public:
    explicit IStoreNamespace(const QString& root);
    ~IStoreNamespace();

    /// Opens the store: refuses a root that another user owns or that is no folder, makes a missing
    /// root with its cur, new and tmp folders (0700), and reads the folder ids.
    HRESULT Initialize();
    QString Root() const { return m_root; }
    /// Why the last failing call failed, for the user.
    QString LastError() const { return m_lastError; }

    HRESULT OpenFolder(STOREFOLDERID id, std::unique_ptr<IStoreFolder>& folder);
    /// Makes the sub-folder `name` (multibyte, UTF-8) of `parent`; `id` receives its id. A folder
    /// of that name that exists already gives its id and S_FALSE. `id` is left alone on failure.
    HRESULT CreateFolder(STOREFOLDERID parent, const QByteArray& name, STOREFOLDERID& id);
    /// How many bytes the encoded name of a new sub-folder of `parent` may take: the folder's
    /// directory name (".a.b.c", every level of the path) is one file-system name. -1 for no such folder.
    qsizetype SubFolderNameRoom(STOREFOLDERID parent);
    /// Starts an enumeration of the sub-folders of `parent`, in store order (the order in which the
    /// folders came to the store). S_FALSE and no handle when it has none.
    HRESULT GetFirstSubFolder(STOREFOLDERID parent, FOLDERPROPS& props, HENUMSTORE& handle);
    /// S_FALSE when no folder follows.
    HRESULT GetNextSubFolder(HENUMSTORE handle, FOLDERPROPS& props);
    HRESULT GetSubFolderClose(HENUMSTORE handle);

private:
    struct Folder {
        STOREFOLDERID id = 0;
        STOREFOLDERID parent = 0;
        QString dir;      // directory name below the root ("" for the root, else ".a.b")
        QString name;     // the last name, decoded
        bool onDisk = false;
    };
    struct Enumeration {
        QList<STOREFOLDERID> folders;
        qsizetype next = 0;
    };
    /// Reads the folders from the disk and gives new ones their ids.
    HRESULT Refresh();
    const Folder* Find(STOREFOLDERID id) const;
    HRESULT Fail(HRESULT hr, const QString& why);
    void FillProps(const Folder& folder, FOLDERPROPS& props) const;

    QString m_root;
    bool m_initialized = false;
    QString m_lastError;
    std::map<STOREFOLDERID, Folder> m_folders;
    std::map<HENUMSTORE, Enumeration> m_enumerations;
    HENUMSTORE m_nextHandle = 1;
};

/// The store-namespace object for `root`, not yet initialised. Fails for a root that is not an
/// absolute path.
HRESULT CreateStoreNamespace(const QString& root, std::unique_ptr<IStoreNamespace>& store);
