// The mail store stand-in over a Maildir++ tree: folder names on disk, the root, folder ids that
// last, enumerations, message delivery through tmp/ and new/, seen flags, and hostile roots and names.
#include "platform/FileNames.h"
#include "platform/MailboxName.h"
#include "platform/MaildirFolderIds.h"
#include "platform/MaildirStore.h"
#include "platform/KeepAlive.h"
#include "support/EntriesBelow.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedMaildir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::EntriesBelow;
using testsupport::ScopedMaildir;

namespace {

// Every entry, hidden ones included, sorted by name, so tests can count and compare the contents
// of tmp/ and new/.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Permission bits with the setuid, setgid and sticky bits; a failed stat leaves st zeroed and
// gives 0.
mode_t Mode(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// A failure is recorded as a test failure; the result may be null, or a store whose Initialize
// failed, so callers still check it.
std::unique_ptr<IStoreNamespace> OpenStore(const QString& root)
{
    std::unique_ptr<IStoreNamespace> store;
    EXPECT_EQ(CreateStoreNamespace(root, store), S_OK);
    if (store) {
        EXPECT_EQ(store->Initialize(), S_OK) << store->LastError().toStdString();
    }
    return store;
}

// One row of a folder listing, copied out of FOLDERPROPS.
struct Listed {
    STOREFOLDERID id;
    QString name;
    qint32 subFolders;
    quint32 messages;
    quint32 unread;
};

// Direct children of parent, read with GetFirstSubFolder and then GetNextSubFolder while the
// result is S_OK; the walk must end on S_FALSE, so an empty folder gives an empty list, and a
// handle is closed only when one was handed out.
QList<Listed> SubFolders(IStoreNamespace& store, STOREFOLDERID parent)
{
    QList<Listed> out;
    FOLDERPROPS props;
    props.cbSize = sizeof(props);
    HENUMSTORE handle = 0;
    HRESULT hr = store.GetFirstSubFolder(parent, props, handle);
    EXPECT_TRUE(SUCCEEDED(hr));
    while (hr == S_OK) {
        out.append({props.dwFolderId, QString::fromUtf8(props.szName), props.cSubFolders, props.cMessage, props.cUnread});
        hr = store.GetNextSubFolder(handle, props);
    }
    EXPECT_EQ(hr, S_FALSE);
    if (handle) {
        EXPECT_EQ(store.GetSubFolderClose(handle), S_OK);
    }
    return out;
}

STOREFOLDERID Create(IStoreNamespace& store, STOREFOLDERID parent, const QString& name, HRESULT expected = S_OK)
{
    // Starts at a sentinel so a call that never writes the id shows it unchanged.
    STOREFOLDERID id = 0xFFFF;
    // expected lets callers ask for S_FALSE, the result for a name that already exists, which
    // still returns that folder's id.
    EXPECT_EQ(store.CreateFolder(parent, name.toUtf8(), id), expected) << name.toStdString();
    return id;
}

// One message through the whole path: create a stream, write, commit, release; false if any step
// fails, and idOut is filled even then.
bool Deliver(IStoreFolder& folder, const QByteArray& bytes, MESSAGEID* idOut = nullptr)
{
    std::unique_ptr<IStream> stream;
    MESSAGEID id = 0;
    if (FAILED(folder.CreateStream(stream, id)))
        return false;
    quint32 written = 0;
    const bool ok = SUCCEEDED(stream->Write(bytes.constData(), quint32(bytes.size()), &written))
                    && SUCCEEDED(folder.CommitStream(*stream, id));
    // The stream is released whatever the outcome, so a failed delivery leaves no stream open.
    stream->Release();
    if (idOut)
        *idOut = id;
    return ok;
}

} // namespace

TEST(MailboxName, EncodedNamesAreOnePlainNameAndComeBack)
{
    // Each pair is an exact name and its on-disk form: letters and spaces stay, '.', '/', '\\' and
    // a leading '~' become backslash escapes, '&' becomes "&-", and non-ASCII or control
    // characters go into an "&...-" run.
    const std::pair<QString, QByteArray> table[] = {
        {QStringLiteral("Inbox"), "Inbox"},
        {QStringLiteral("Top of Personal Folders"), "Top of Personal Folders"},
        {QStringLiteral("a.b"), "a\\2eb"},
        {QStringLiteral("x/y"), "x\\2fy"},
        {QStringLiteral(".."), "\\2e\\2e"},
        {QStringLiteral("../../etc"), "\\2e\\2e\\2f\\2e\\2e\\2fetc"},
        {QStringLiteral("q\\r"), "q\\5cr"},
        {QStringLiteral("~user"), "\\7euser"},
        {QStringLiteral("a~b"), "a~b"},
        {QStringLiteral("A&B"), "A&-B"},
        {QStringLiteral("\u65e5\u672c\u8a9e"), "&ZeVnLIqe-"},
        {QStringLiteral("Entw\u00fcrfe"), "Entw&APw-rfe"},
        {QStringLiteral("tab\there"), "tab&AAk-here"},
    };
    for (const auto& [name, encoded] : table) {
        EXPECT_EQ(EncodeMailboxName(name), encoded) << name.toStdString();
        EXPECT_EQ(DecodeMailboxName(encoded), name) << encoded.constData();
    }
    // For these names only the rules are checked: no '.' or '/' in the encoded form, and a round
    // trip back to the name.
    for (const QString& name : {QStringLiteral("\u041f\u0430\u043f\u043a\u0430.\u0410\u0440\u0445\u0438\u0432"),
                                QStringLiteral("mail \U0001F4E8 & more"), QStringLiteral("&&--&"), QStringLiteral("\\2e")}) {
        const QByteArray encoded = EncodeMailboxName(name);
        EXPECT_FALSE(encoded.contains('.') || encoded.contains('/')) << encoded.constData();
        EXPECT_EQ(DecodeMailboxName(encoded), name) << encoded.constData();
    }
    // Names other programs wrote: raw UTF-8, and printable letters in the encoded form.
    EXPECT_EQ(DecodeMailboxName("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    // A name in the encoded form's shape that decodes to printable letters is kept as its literal
    // text.
    EXPECT_EQ(DecodeMailboxName("a&AC4-b"), QStringLiteral("a&AC4-b"));
}

// A name too long for the room left, or empty, becomes as much of itself as fits, "~" and a mark
// of the whole name: valid, within the room, the same each time, and apart from every other name.
TEST(MailboxName, NamesThatDoNotFitAreShortenedAlikeAndApart)
{
    // Three long names whose characters take different numbers of encoded bytes, the last with
    // surrogate pairs, so each way of cutting is met.
    const QString latin = QStringLiteral("Correspondence with the regional offices. ").repeated(8);
    const QString cyrillic = QStringLiteral("\u041f\u0435\u0440\u0435\u043f\u0438\u0441\u043a\u0430 ").repeated(20);
    const QString emoji = QStringLiteral("mail \U0001F4E8\U0001F4E8 ").repeated(30);
    struct Case {
        QString name;
        qsizetype bytes;
        QString expected; // empty: a shortened name
    };
    // bytes is the room in encoded bytes; names that already fit come back unchanged, the rest,
    // the empty name among them, come back shortened.
    const Case table[] = {
        {QStringLiteral("Inbox"), 5, QStringLiteral("Inbox")},
        {QStringLiteral("\u65e5\u672c\u8a9e"), 10, QStringLiteral("\u65e5\u672c\u8a9e")},
        {QStringLiteral("Inbox of the team"), 12, QString()},
        {QString(), 254, QStringLiteral("_~da39a3ee")},
        {latin, 254, QString()},
        {latin, 40, QString()},
        {cyrillic, 254, QString()},
        {cyrillic, 12, QString()},
        {emoji, 100, QString()},
        {emoji, 254, QString()},
        {latin, kShortestFittedMailboxName, QString()},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name.left(20).toStdString() + " " + std::to_string(c.bytes));
        const QString fitted = FitMailboxName(c.name, c.bytes);
        const QByteArray encoded = EncodeMailboxName(fitted);
        // Every result fits its room, holds no '.' or '/', decodes to itself and is the same on a
        // second call.
        EXPECT_LE(encoded.size(), c.bytes);
        EXPECT_FALSE(encoded.contains('.') || encoded.contains('/'));
        EXPECT_EQ(DecodeMailboxName(encoded), fitted);
        EXPECT_EQ(FitMailboxName(c.name, c.bytes), fitted);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(fitted, c.expected);
            continue;
        }
        // The mark of the whole original name follows '~', so two names cut to the same prefix
        // still differ.
        const QString mark = QLatin1Char('~') + NameMark(c.name);
        ASSERT_TRUE(fitted.endsWith(mark)) << fitted.toStdString();
        const QString kept = fitted.chopped(mark.size());
        // What is kept is a prefix of the name, or "_" when none of it fits beside the mark.
        EXPECT_TRUE(kept == QLatin1String("_") || c.name.startsWith(kept)) << fitted.toStdString();
        // A cut never leaves half of a surrogate pair.
        EXPECT_FALSE(kept.back().isHighSurrogate());
        // As much of the name as the room allows: one more character would not fit.
        if (kept != QLatin1String("_") && kept.size() < c.name.size()) {
            // next adds one character, two code units for a pair: a kept part of 10 units before a
            // high surrogate tries 12, which must overflow the room.
            const qsizetype next = kept.size() + (c.name.at(kept.size()).isHighSurrogate() ? 2 : 1);
            EXPECT_GT(EncodeMailboxName(c.name.left(next) + mark).size(), c.bytes);
        }
    }
    // Long names that differ only at their end stay apart; no room at all gives no name.
    EXPECT_NE(FitMailboxName(latin + QLatin1Char('A'), 100), FitMailboxName(latin + QLatin1Char('B'), 100));
    // kShortestFittedMailboxName is the least room that still gives a name; one byte less gives an
    // empty string.
    EXPECT_EQ(FitMailboxName(latin, kShortestFittedMailboxName - 1), QString());

    // The room below a folder is what its directory name leaves of one file-system name.
    ScopedMaildir maildir;
    auto store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    // At the root the room is 254 bytes; below Inbox it is 254 minus the 5 bytes of "Inbox" and
    // one '.', which is 248, matching the dotted directory layout.
    EXPECT_EQ(store->SubFolderNameRoom(FOLDERID_ROOT), 254);
    const STOREFOLDERID inbox = Create(*store, FOLDERID_ROOT, QStringLiteral("Inbox"));
    EXPECT_EQ(store->SubFolderNameRoom(inbox), 248);
    // An unknown folder id gives -1.
    EXPECT_EQ(store->SubFolderNameRoom(4242), -1);
    const QString fitted = FitMailboxName(cyrillic, store->SubFolderNameRoom(inbox));
    const STOREFOLDERID deep = Create(*store, inbox, fitted);
    ASSERT_EQ(SubFolders(*store, inbox).size(), 1);
    EXPECT_EQ(SubFolders(*store, inbox)[0].name, fitted);
    // Creating the fitted name again returns the same folder with S_FALSE.
    EXPECT_EQ(Create(*store, inbox, fitted, S_FALSE), deep);
    // Below the deep folder there is almost no room, since its directory name already uses nearly
    // all of one name.
    EXPECT_LE(store->SubFolderNameRoom(deep), 10);
}

TEST(MaildirStore, RootComesFromMaildirOrHomeAndIsMadePrivate)
{
    ScopedMaildir maildir;
    // The root comes from MAILDIR when it is set, otherwise from HOME with "/Maildir" appended.
    EXPECT_EQ(StoreNamespaceRoot(), maildir.Root());
    const QByteArray previousHome = qgetenv("HOME");
    qunsetenv("MAILDIR");
    qputenv("HOME", maildir.Base().toUtf8());
    EXPECT_EQ(StoreNamespaceRoot(), maildir.Base() + QStringLiteral("/Maildir"));
    // HOME and MAILDIR are put back before the rest, which relies on maildir.Root().
    qputenv("HOME", previousHome);
    qputenv("MAILDIR", maildir.Root().toUtf8());

    std::unique_ptr<IStoreNamespace> relative;
    // A relative root is refused.
    EXPECT_TRUE(FAILED(CreateStoreNamespace(QStringLiteral("Maildir"), relative)));

    const auto store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    // The root and its cur, new and tmp exist as directories with mode 0700 once Initialize has
    // run.
    for (const char* part : {"", "/cur", "/new", "/tmp"}) {
        EXPECT_TRUE(QFileInfo(maildir.Root() + QLatin1String(part)).isDir()) << part;
        EXPECT_EQ(Mode(maildir.Root() + QLatin1String(part)), 0700u) << part;
    }
    EXPECT_EQ(SubFolders(*store, FOLDERID_ROOT).size(), 0);
}

TEST(MaildirStore, FoldersNestKeepTheirIdsAndShowOtherProgramsFolders)
{
    ScopedMaildir maildir;
    auto store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    const STOREFOLDERID inbox = Create(*store, FOLDERID_ROOT, QStringLiteral("Inbox"));
    const STOREFOLDERID work = Create(*store, inbox, QStringLiteral("Work"));
    const STOREFOLDERID dotted = Create(*store, FOLDERID_ROOT, QStringLiteral("v1.2"));
    const STOREFOLDERID japanese = Create(*store, work, QStringLiteral("\u65e5\u672c\u8a9e"));
    // All five ids are distinct, the root's included.
    EXPECT_EQ(QSet<STOREFOLDERID>({FOLDERID_ROOT, inbox, work, dotted, japanese}).size(), 5);
    // Creating an existing folder again gives S_FALSE and the old id, while a name differing only
    // in case is a separate folder.
    EXPECT_EQ(Create(*store, inbox, QStringLiteral("Work"), S_FALSE), work);
    const STOREFOLDERID lower = Create(*store, FOLDERID_ROOT, QStringLiteral("inbox"));
    EXPECT_NE(lower, inbox);

    // Dovecot's Maildir++ layout: one dot-separated directory per folder, each a Maildir of its own.
    EXPECT_TRUE(QFileInfo::exists(maildir.Root() + QStringLiteral("/.Inbox.Work.&ZeVnLIqe-/new")));
    // A '.' inside a name is escaped so the dot stays the level separator; each folder directory
    // also holds a maildirfolder marker.
    EXPECT_TRUE(QFileInfo::exists(maildir.Root() + QStringLiteral("/.v1\\2e2/maildirfolder")));
    EXPECT_EQ(Mode(maildir.Root() + QStringLiteral("/.Inbox.Work")), 0700u);

    // The listing follows the order ids were given, not name order: "v1.2" comes before "inbox";
    // subFolders counts direct children only.
    const QList<Listed> top = SubFolders(*store, FOLDERID_ROOT);
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0].id, inbox);
    EXPECT_EQ(top[0].name, QStringLiteral("Inbox"));
    EXPECT_EQ(top[0].subFolders, 1);
    EXPECT_EQ(top[1].name, QStringLiteral("v1.2"));
    EXPECT_EQ(top[2].name, QStringLiteral("inbox"));
    const QList<Listed> deep = SubFolders(*store, work);
    ASSERT_EQ(deep.size(), 1);
    EXPECT_EQ(deep[0].name, QStringLiteral("\u65e5\u672c\u8a9e"));
    EXPECT_EQ(SubFolders(*store, japanese).size(), 0);

    // Another mail program makes folders, one of them nested below a level it never made.
    for (const char* dir : {"/.Archive/cur", "/.Archive/new", "/.Archive/tmp", "/.Lists.Qt/new"})
        ASSERT_TRUE(QDir().mkpath(maildir.Root() + QLatin1String(dir)));
    // Folders made outside the store appear on the next listing with new ids; ".Lists.Qt" alone
    // makes a "Lists" parent appear with "Qt" below it.
    const QList<Listed> seen = SubFolders(*store, FOLDERID_ROOT);
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[3].name, QStringLiteral("Archive"));
    EXPECT_EQ(seen[4].name, QStringLiteral("Lists"));
    // The outside folder gets an id later than any the store gave before.
    EXPECT_GT(seen[3].id, lower);
    const QList<Listed> lists = SubFolders(*store, seen[4].id);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].name, QStringLiteral("Qt"));

    // A new process sees the same ids; a folder removed and made again never gets its old id back.
    store.reset();
    // v1.2 is removed on disk while no store is open.
    ASSERT_TRUE(QDir(maildir.Root() + QStringLiteral("/.v1\\2e2")).removeRecursively());
    store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    const QList<Listed> again = SubFolders(*store, FOLDERID_ROOT);
    // Four remain, in order Inbox, inbox, Archive, Lists, and each keeps the id it had before.
    ASSERT_EQ(again.size(), 4);
    EXPECT_EQ(again[0].id, inbox);
    EXPECT_EQ(again[2].id, seen[3].id);
    EXPECT_EQ(SubFolders(*store, inbox)[0].id, work);
    // A folder made again gets a new id above every id already given, never its old one.
    const STOREFOLDERID remade = Create(*store, FOLDERID_ROOT, QStringLiteral("v1.2"));
    for (const Listed& f : seen)
        EXPECT_NE(remade, f.id);
    EXPECT_GT(remade, lists[0].id);
    // The id file is replaced whole: no lock or half-written copy stays beside it.
    EXPECT_EQ(QDir(maildir.Root()).entryList(QDir::Files), QStringList{QLatin1String(CMaildirFolderIds::kFileName)});
}

TEST(MaildirStore, MessagesAreDeliveredWholeThroughTmpAndStayUnread)
{
    ScopedMaildir maildir;
    auto store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    std::unique_ptr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(Create(*store, FOLDERID_ROOT, QStringLiteral("F")), folder), S_OK);
    const QString path = maildir.Root() + QStringLiteral("/.F");

    // While a message is written it lies in tmp/ only.
    std::unique_ptr<IStream> stream;
    MESSAGEID first = 0;
    // The id is handed out when the stream is created; the data goes to a file in tmp/ until
    // CommitStream.
    ASSERT_EQ(folder->CreateStream(stream, first), S_OK);
    const QByteArray body = QByteArray("Subject: one\r\n\r\n") + QByteArray(200000, 'x');
    quint32 written = 0;
    ASSERT_EQ(stream->Write(body.constData(), quint32(body.size()), &written), S_OK);
    EXPECT_EQ(written, quint32(body.size()));
    EXPECT_EQ(Entries(path + QStringLiteral("/tmp")).size(), 1);
    EXPECT_TRUE(Entries(path + QStringLiteral("/new")).isEmpty());
    // Commit moves the file from tmp/ to new/; the name carries no ':' info part, so the message
    // starts with no flags.
    ASSERT_EQ(folder->CommitStream(*stream, first), S_OK);
    stream->Release();
    EXPECT_TRUE(Entries(path + QStringLiteral("/tmp")).isEmpty());
    const QStringList delivered = Entries(path + QStringLiteral("/new"));
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_FALSE(delivered[0].contains(QLatin1Char(':')));
    QFile file(path + QStringLiteral("/new/") + delivered[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    // Message files are private to the user, mode 0600.
    EXPECT_EQ(Mode(file.fileName()), 0600u);

    // A stream let go before its commit leaves nothing behind; its id cannot be committed.
    MESSAGEID dropped = 0;
    ASSERT_EQ(folder->CreateStream(stream, dropped), S_OK);
    // Releasing without a commit removes the tmp/ file, and that id can no longer be committed.
    stream->Write("partial", 7, nullptr);
    stream->Release();
    EXPECT_TRUE(FAILED(folder->CommitStream(*stream, dropped)));
    EXPECT_TRUE(Entries(path + QStringLiteral("/tmp")).isEmpty());

    MESSAGEID second = 0;
    ASSERT_TRUE(Deliver(*folder, QByteArray(), &second)); // an empty message is a message too
    ASSERT_EQ(Entries(path + QStringLiteral("/new")).size(), 2);
    // Two messages always get two different file names.
    EXPECT_NE(Entries(path + QStringLiteral("/new"))[0], Entries(path + QStringLiteral("/new"))[1]);

    // Seen and unseen: the flag goes on and off; unread ones stay where they are.
    const MESSAGEIDLIST one{12, 1, &first};
    // Marking a message in new/ unread leaves it in new/ under the same name.
    EXPECT_EQ(folder->MarkMessagesAsRead(false, one), S_OK);
    EXPECT_EQ(folder->MessageFile(first), QStringLiteral("new/") + delivered[0]);
    EXPECT_EQ(folder->MarkMessagesAsRead(true, one), S_OK);
    // Marking read moves it to cur/ with ":2,S"; marking it unread again keeps it in cur/ with
    // ":2," and no S.
    EXPECT_EQ(folder->MessageFile(first), QStringLiteral("cur/") + delivered[0] + QStringLiteral(":2,S"));
    // The folder counts follow: 2 messages, 1 unread while first is seen, 2 unread after.
    EXPECT_EQ(SubFolders(*store, FOLDERID_ROOT)[0].unread, 1u);
    EXPECT_EQ(SubFolders(*store, FOLDERID_ROOT)[0].messages, 2u);
    EXPECT_EQ(folder->MarkMessagesAsRead(false, one), S_OK);
    EXPECT_EQ(folder->MessageFile(first), QStringLiteral("cur/") + delivered[0] + QStringLiteral(":2,"));
    EXPECT_EQ(SubFolders(*store, FOLDERID_ROOT)[0].unread, 2u);
    const MESSAGEID unknown = 99;
    // An id the folder never gave fails.
    EXPECT_TRUE(FAILED(folder->MarkMessagesAsRead(false, MESSAGEIDLIST{12, 1, &unknown})));
}

// A large message keeps the writer's thread alive while it goes into tmp/, and arrives whole.
TEST(MaildirStore, ALargeMessageTicksAsItIsWrittenAndArrivesWhole)
{
    ScopedMaildir maildir;
    auto store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    std::unique_ptr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(FOLDERID_ROOT, folder), S_OK);
    QByteArray body = QByteArray("Subject: large\r\n\r\n");
    // About 12 MiB of 80-byte lines, each a right-justified counter, so any misplaced or lost
    // piece shows in the comparison.
    for (int i = 0; body.size() < 12 * 1024 * 1024; ++i)
        body += QByteArray::number(i).rightJustified(78, '.') + "\r\n";
    int ticks = 0;
    {
        const CKeepAlive::Scope alive([&] { ++ticks; });
        std::unique_ptr<IStream> stream;
        MESSAGEID id = 0;
        ASSERT_EQ(folder->CreateStream(stream, id), S_OK);
        // Written 512 bytes at a time, so the ticks come from the store's own work rather than
        // from a few large writes.
        for (qsizetype at = 0; at < body.size(); at += 512)
            ASSERT_EQ(stream->Write(body.constData() + at, quint32(qMin<qsizetype>(512, body.size() - at)), nullptr), S_OK);
        ASSERT_EQ(folder->CommitStream(*stream, id), S_OK);
        stream->Release();
    }
    // The write and commit ran the hook at least 100 times over the 12 MiB.
    EXPECT_GE(ticks, 100);
    // Delivered to the root's own new/, since FOLDERID_ROOT was the folder opened.
    const QStringList delivered = Entries(maildir.Root() + QStringLiteral("/new"));
    ASSERT_EQ(delivered.size(), 1);
    QFile file(maildir.Root() + QStringLiteral("/new/") + delivered[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // EXPECT_TRUE on == keeps 12 MiB of bytes out of a failure message.
    EXPECT_TRUE(file.readAll() == body);
}

TEST(MaildirStore, AFullDiskNeverLeavesAHalfMessageInNew)
{
    ScopedMaildir maildir;
    auto store = OpenStore(maildir.Root());
    ASSERT_TRUE(store);
    std::unique_ptr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(FOLDERID_ROOT, folder), S_OK);
    const QByteArray big(300000, 'b');
    {
        // A file-size limit of 100000 bytes holds for this scope, well under the 300000-byte
        // message.
        testsupport::ScopedFileSizeLimit limit(100000);
        ASSERT_TRUE(limit.IsSet());
        std::unique_ptr<IStream> stream;
        MESSAGEID id = 0;
        ASSERT_EQ(folder->CreateStream(stream, id), S_OK);
        // Written in small pieces: the failure comes in the middle, not at the last write.
        HRESULT worst = S_OK;
        // Every piece is written even after a failure; worst keeps the last failing result.
        for (qsizetype at = 0; at < big.size(); at += 512) {
            const HRESULT hr = stream->Write(big.constData() + at, 512, nullptr);
            if (FAILED(hr))
                worst = hr;
        }
        // Running past the limit is reported as STG_E_MEDIUMFULL.
        EXPECT_EQ(worst, STG_E_MEDIUMFULL);
        // A stream whose writes failed cannot be committed, and the folder records why.
        EXPECT_TRUE(FAILED(folder->CommitStream(*stream, id)));
        EXPECT_FALSE(folder->LastError().isEmpty());
        stream->Release();
        // The same message through Deliver fails too, while a small one still fits under the
        // limit.
        EXPECT_FALSE(Deliver(*folder, big));
        EXPECT_TRUE(Deliver(*folder, QByteArray("Subject: small\r\n\r\nfits\r\n")));
    }
    // Once the limit is gone, new/ holds only the small message and tmp/ holds nothing.
    EXPECT_EQ(Entries(maildir.Root() + QStringLiteral("/new")).size(), 1);
    EXPECT_TRUE(Entries(maildir.Root() + QStringLiteral("/tmp")).isEmpty());
}

TEST(MaildirStore, RefusesAnotherUsersRootAndKeepsNamesInsideTheRoot)
{
    ScopedMaildir maildir;
    {
        auto store = OpenStore(maildir.Root());
        ASSERT_TRUE(store);
        // Names that would climb out, or be the root, or be too long, stay plain names or are refused.
        const QStringList before = Entries(maildir.Base());
        // "../../escape" is only a name: it becomes one escaped directory inside the root, and
        // ".." below it the same.
        const STOREFOLDERID climb = Create(*store, FOLDERID_ROOT, QStringLiteral("../../escape"));
        Create(*store, climb, QStringLiteral(".."));
        Create(*store, FOLDERID_ROOT, QStringLiteral("/etc"));
        STOREFOLDERID untouched = 42;
        // An empty name is E_INVALIDARG and a 300-byte name fails; neither writes the id, which
        // keeps 42.
        EXPECT_EQ(store->CreateFolder(FOLDERID_ROOT, QByteArray(), untouched), E_INVALIDARG);
        EXPECT_TRUE(FAILED(store->CreateFolder(FOLDERID_ROOT, QByteArray(300, 'n'), untouched)));
        EXPECT_EQ(untouched, 42u);
        EXPECT_EQ(Entries(maildir.Base()), before);
        EXPECT_EQ(SubFolders(*store, FOLDERID_ROOT)[0].name, QStringLiteral("../../escape"));
        EXPECT_EQ(SubFolders(*store, climb)[0].name, QStringLiteral(".."));
        // No path below the root holds "..", since every dot in a name is escaped.
        for (const QString& f : EntriesBelow(maildir.Root()))
            EXPECT_FALSE(f.contains(QLatin1String(".."))) << f.toStdString();
    }

    // A root that is a file, or another user's, is never written to.
    QTemporaryDir other;
    const QString file = other.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    std::unique_ptr<IStoreNamespace> store;
    // A plain file as root: creating the store succeeds, but Initialize fails.
    ASSERT_EQ(CreateStoreNamespace(file, store), S_OK);
    EXPECT_TRUE(FAILED(store->Initialize()));

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString foreign = other.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(foreign + QStringLiteral("/new")));
    // The root and its new/ now belong to another uid.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    ASSERT_EQ(CreateStoreNamespace(foreign, store), S_OK);
    // Initialize refuses with E_ACCESSDENIED and a message naming another user, and adds nothing:
    // only new/ is there before and after.
    EXPECT_EQ(store->Initialize(), E_ACCESSDENIED);
    EXPECT_TRUE(store->LastError().contains(QLatin1String("another user")));
    EXPECT_EQ(EntriesBelow(foreign), QStringList{QStringLiteral("new")});
    STOREFOLDERID id = 0;
    // Later calls on the refused store fail as well and still write nothing.
    EXPECT_TRUE(FAILED(store->CreateFolder(FOLDERID_ROOT, "x", id)));
    std::unique_ptr<IStoreFolder> folder;
    EXPECT_TRUE(FAILED(store->OpenFolder(FOLDERID_ROOT, folder)));
    EXPECT_EQ(EntriesBelow(foreign), QStringList{QStringLiteral("new")});
}
