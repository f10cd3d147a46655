// The export road: EML composing, the folder walk and its destination folders, and the output roads
// (EML files, Outlook Express store, MSG files and PST through the engine) on built and real stores.
#include "controls/RichText.h"
#include "export/EmlComposer.h"
#include "export/FolderDestinations.h"
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "mail/MessageReading.h"
#include "platform/MessageBox.h"
#include "store/writer/StoreBuilder.h"
#include "support/ExportFakes.h"
#include "support/Fixtures.h"
#include "support/MessageSummaries.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedSmallDisk.h"
#include "support/ScopedReadOnlyFolder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <gtest/gtest.h>

#include <array>

#include <unistd.h>

using namespace storewriter;
using testsupport::FakeOeStore;
using testsupport::RecordingEngine;
using testsupport::PythonSummaries;

namespace {

// Returns an empty array both for a file that cannot be opened and for an empty file. Tests
// therefore compare a missing file and an empty one alike.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT_TRUE only returns from this helper when the open fails. The calling test is marked
// failed but keeps running, so a later check on the file reports the loss as well.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Lists every file under root, hidden ones too, as paths relative to root. They are sorted so that
// comparisons do not depend on the order the iterator visits directories in.
QStringList FilesBelow(const QString& root)
{
    QStringList files;
    // QDir::Hidden is included so that a hidden work or temporary file left behind still shows up
    // in the checks that a folder is empty.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// What Python reads from each exported message, by subject: sender, recipients, text and attachments.
QMap<QString, QString> ExportedBySubject(const QString& root)
{
    QMap<QString, QString> out;
    // Only files named with digits and ".eml" are summarised, so the filler files and other names
    // some tests leave in the folder are ignored.
    for (QJsonObject s : PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {root})) {
        const QString subject = s["subject"].toString();
        // The path differs between two exports into different roots. It is removed so that
        // summaries of the same message from two exports compare equal.
        s.remove(QStringLiteral("path"));
        QJsonArray files;
        for (const QJsonValue& v : s["files"].toArray()) {
            QJsonObject file = v.toObject();
            // An attached message is composed afresh in every export and its part boundaries
            // differ each time, so its digest is dropped while its parsed summary is kept. Plain
            // file attachments keep their digest.
            if (file.contains(QStringLiteral("message")))
                file.remove(QStringLiteral("sha1"));
            files.append(file);
        }
        s["files"] = files;
        // Each summary becomes one compact JSON string, so two exports can be compared subject by
        // subject as strings. A second message with the same subject replaces the first in the
        // map.
        out.insert(subject, QString::fromUtf8(QJsonDocument(s).toJson(QJsonDocument::Compact)));
    }
    return out;
}

// Records every status call in arrival order, so a test can compare whole sequences of folder,
// count and subject texts and the progress positions. The fixture resets it by assigning a fresh
// instance.
struct RecordingStatus : IExportStatus {
    QStringList folders, counts, subjects;
    QList<int> positions;
    void SetFolderText(const QString& t) override { folders << t; }
    void SetCountText(const QString& t) override { counts << t; }
    void SetSubjectText(const QString& t) override { subjects << t; }
    void SetProgress(int p) override { positions << p; }
};

// The time is in UTC, so the exported Date header is expected as "Thu, 04 Mar 2021 05:06:07
// +0000".
const QDateTime kWhen(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());

// Appends a message to folder with a fixed sender, both times set to kWhen and one recipient, Bob.
// It returns a reference to the new message so the caller can set a body on it at once.
SMessage& Mail(SFolder& folder, const QString& subject)
{
    SMessage& m = folder.AddMessage();
    m.subject = subject;
    m.senderName = QStringLiteral("Ann Sender");
    m.senderEmail = QStringLiteral("ann@example.org");
    m.deliveryTime = kWhen;
    m.submitTime = kWhen;
    m.recipients.append({QStringLiteral("Bob"), QStringLiteral("bob@example.org"), 1});
    return m;
}

// A store with every kind of body, attachments, an attached message, items and awkward folder names.
QByteArray BuiltStore(EStoreLayout layout = EStoreLayout::Unicode64,
                       EStoreEncoding encoding = EStoreEncoding::Permutative)
{
    // The store builder collects folders and messages in memory; nothing is laid out until Build
    // is called with a layout and an encoding.
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    Mail(inbox, QStringLiteral("Html mail")).html = QStringLiteral("<html><body><p>Hello &amp; welcome</p></body></html>");
    SMessage& text = Mail(inbox, QStringLiteral("Text mail"));
    text.body = QStringLiteral("Plain text \u00e9t\u00e9 body");
    // The name holds a semicolon, double quotes and a non-ASCII letter, which all need quoting in
    // MIME parameters. The length 8 is given because the data begins with a NUL that would
    // otherwise end the array at once.
    text.attachments.append({QStringLiteral("report; \"final\" \u00fcbersicht.bin"), QByteArray("\x00\x01\x02 data", 8),
                             QStringLiteral("application/octet-stream"), QString(), nullptr});
    SMessage& rtf = Mail(inbox, QStringLiteral("Rtf mail"));
    // The RTF holds a CRLF after \par. The export is expected to turn this into text containing
    // "second line" with no RTF control words left in it.
    rtf.rtf = QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Rich <b>body</b>\\par\r\nsecond line}");
    SMessage& outer = Mail(inbox, QStringLiteral("Outer mail"));
    outer.body = QStringLiteral("See attached");
    // The inner message is attached with empty data and the message pointer as the last field. The
    // export is expected to write it as an EML attachment named "Inner mail.eml".
    auto inner = std::make_shared<SMessage>();
    inner->subject = QStringLiteral("Inner mail");
    inner->senderName = QStringLiteral("Carl");
    inner->senderEmail = QStringLiteral("carl@example.org");
    inner->body = QStringLiteral("Inner body");
    inner->deliveryTime = kWhen;
    outer.attachments.append({QStringLiteral("inner"), QByteArray(), QString(), QString(), inner});
    inbox.AddMessage(); // no sender, subject or time: skipped
    Mail(inbox, QStringLiteral("Last mail")).body = QStringLiteral("last");
    // An HTML body stored as a Unicode string.
    Mail(inbox, QStringLiteral("Unicode html"))
        .props.append({0x1013, SValue::String(QStringLiteral("<html><body><p>Gr\u00fc\u00dfe \u2013 \u65e5\u672c</p></body></html>"))});

    SFolder& sub = inbox.AddFolder(QStringLiteral("Sub:Folder"));
    Mail(sub, QStringLiteral("In sub")).body = QStringLiteral("sub body");
    // Mail only builds on an existing folder, so the message is made in inbox, copied into the
    // ".." folder, and then removed from inbox by pop_back. Inbox keeps its six exported messages.
    b.Top().AddFolder(QStringLiteral("..")).AddMessage() = Mail(inbox, QStringLiteral("Dots"));
    inbox.messages.pop_back();
    // "a/b" sanitises to the file-system name "a_b". Since it is added first, it takes "a_b" on
    // disk.
    Mail(b.Top().AddFolder(QStringLiteral("a/b")), QStringLiteral("Slash")).body = QStringLiteral("slash");
    // Added after "a/b", whose file-system name is already "a_b", so this folder is expected to
    // land in "a_b (2)".
    SFolder& underscore = b.Top().AddFolder(QStringLiteral("a_b"));
    Mail(underscore, QStringLiteral("Underscore")).body = QStringLiteral("underscore");
    // The renamed folder's sub-folder lies in the renamed folder.
    Mail(underscore.AddFolder(QStringLiteral("Kid")), QStringLiteral("Kid mail")).body = QStringLiteral("kid");
    // Names longer than a file name may be (300 bytes in UTF-8), alike in their first 250 bytes.
    const QString longName = QString(125, QChar(0x0436));
    // Each U+0436 takes two bytes in UTF-8, so the two names share a 250-byte prefix and differ
    // only after it. Both must still end in distinct folder names once they are cut to fit.
    Mail(b.Top().AddFolder(longName + QStringLiteral("\u0430\u0430\u0430")), QStringLiteral("Long one")).body = QStringLiteral("l1");
    Mail(b.Top().AddFolder(longName + QStringLiteral("\u0431\u0431\u0431")), QStringLiteral("Long two")).body = QStringLiteral("l2");

    // The contact's message class is set apart from its folder class. The export is expected to
    // prefix its subject with "CONTACT:", while the task gets "TASK:".
    SFolder& contacts = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact"));
    SMessage& contact = Mail(contacts, QStringLiteral("Dinner <Guest>"));
    contact.messageClass = QStringLiteral("IPM.Contact");
    SMessage& task = Mail(b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")), QStringLiteral("Do it"));
    task.messageClass = QStringLiteral("IPM.Task");
    task.body = QStringLiteral("task body");
    // A named property in the task property set. The export is expected to show it in the message
    // text as "TASK OWNER : Owner & Co", after the task's own body.
    task.named.append({propset::kTask, 0x811F, QString(), SValue::String(QStringLiteral("Owner & Co"))});
    // Callers that pass nothing get the Unicode64 layout with the permutative encoding. The
    // built-store comparison test passes every combination.
    return b.Build(layout, encoding);
}

class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid() && dest.isValid());
        // The work folder is given with a trailing slash. One test later expects this folder
        // itself to survive while everything the export put in it is gone.
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        // The exporter derives the output store name from this path; the PST road later starts its
        // engine with "ARCHIVE.PST" behind any prefix.
        exporter.SetSourceStorePath(QStringLiteral("/mail/Archive.ost"));
        exporter.SetExportStatus(&status);
        // The previous message boxes are kept so TearDown can put them back, and a failing test
        // does not leave the scripted boxes in place for the next.
        previousBoxes = SetMessageBoxes(&boxes);
    }
    void TearDown() override { SetMessageBoxes(previousBoxes); }

    // Opens the store from memory and checks every folder, the store item included. Tests that
    // want fewer folders uncheck them after calling this.
    void Open(const QByteArray& store)
    {
        ASSERT_EQ(exporter.OpenStoreMemory(store), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, true);
    }
    // Destination with a trailing slash, the form the expected failure texts and file paths are
    // built from.
    QString Dest() const { return dest.path() + QLatin1Char('/'); }

    QTemporaryDir work, dest;
    CStoreExporter exporter;
    RecordingStatus status;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
};

} // namespace

// Folder classes map to numbers case-insensitively and by substring, so "x.IPF.TASK.y" is a task
// and an empty class counts as mail. Paths turn backslashes into slashes and replace reserved
// characters, dot names and control characters with underscores.
TEST(ExportNames, FolderTypesSafePathsAndStoreNames)
{
    const std::pair<const char*, int> types[] = {{"IPF.Note", 1}, {"ipf.task", 2}, {"IPF.Contact", 3},
                                                 {"IPF.Appointment", 4}, {"IPF.StickyNote", 5}, {"IPF.Journal", 6},
                                                 {"", 1}, {"x.IPF.TASK.y", 2}};
    for (const auto& [cls, type] : types)
        EXPECT_EQ(GetFolderType(QString::fromLatin1(cls)), type) << cls;

    const std::pair<QString, QString> paths[] = {
        {QStringLiteral("Inbox\\Work\\"), QStringLiteral("Inbox/Work/")},
        {QStringLiteral("a/b:c*d?e\"f<g>h|i\\"), QStringLiteral("a_b_c_d_e_f_g_h_i/")},
        {QStringLiteral("..\\.\\x\\"), QStringLiteral("__/_/x/")},
        {QStringLiteral("tab\there\x01\\"), QStringLiteral("tab_here_/")},
    };
    for (const auto& [in, out] : paths) {
        QString p = in;
        SanitizeFolderPath(p);
        EXPECT_EQ(p, out);
    }

    CStoreExporter e;
    // Expected names show the file name upper-cased, each ".ost" becoming ".PST" and the prefix
    // put first. For example, "my.ost.ost" with no prefix becomes "MY.PST.PST".
    const std::tuple<QString, QString, QString> names[] = {
        {QStringLiteral("C:\\Mail\\Archive.ost"), QStringLiteral("X"), QStringLiteral("XARCHIVE.PST")},
        {QStringLiteral("C:\\Mail\\my.ost.ost"), QString(), QStringLiteral("MY.PST.PST")},
        {QStringLiteral("/home/u/Mail.pst"), QString(), QStringLiteral("MAIL.PST")},
        {QStringLiteral("plain.ost"), QString(), QStringLiteral("PLAIN.PST")},
    };
    for (const auto& [path, prefix, name] : names) {
        e.SetSourceStorePath(path);
        RecordingEngine engine;
        engine.startResult = false; // the name is what Start receives
        e.SetOutlookEngine(&engine);
        CScriptedMessageBoxes boxes;
        // The failing start raises a message box, so scripted boxes stand in for the call and the
        // previous ones are restored before the next row.
        IMessageBoxes* prev = SetMessageBoxes(&boxes);
        EXPECT_EQ(e.Export(1, 1, 0, QStringLiteral("/tmp/none"), 0, 0, prefix), ExportResult::Failed);
        SetMessageBoxes(prev);
        EXPECT_EQ(e.GetOutputStoreName(), name);
    }
}

// Each folder's destination and name are decided once, among its siblings: a folder without a name
// is "_", a second of one name is numbered as its file-system name is, and a number that a sibling's
// own name already holds is passed over.
TEST(FolderDestinations, NamesAreApartAmongSiblingsAsTheFoldersAre)
{
    // 150 two-byte characters make 300 bytes, over the 255-byte file-name limit, so SafeFolderName
    // must cut this name. The test only relies on it giving a result that still has room for a "
    // (2)" suffix.
    const QString longName = QString(150, QChar(0x0436));
    const QString longCut = SafeFolderName(longName);
    const struct {
        quint32 folder, parent;
        QString name, path, kept;
    } steps[] = {
        {1, 0, QStringLiteral("Top"), QStringLiteral("Top/"), QStringLiteral("Top")},
        {2, 1, QString(), QStringLiteral("Top/_/"), QStringLiteral("_")},
        {3, 1, QStringLiteral("_"), QStringLiteral("Top/_ (2)/"), QStringLiteral("_ (2)")},
        {4, 2, QString(), QStringLiteral("Top/_/_/"), QStringLiteral("_")},
        {5, 1, QStringLiteral("a:b"), QStringLiteral("Top/a_b/"), QStringLiteral("a:b")},
        {6, 1, QStringLiteral("a_b"), QStringLiteral("Top/a_b (2)/"), QStringLiteral("a_b (2)")},
        {7, 1, QStringLiteral("x (2)"), QStringLiteral("Top/x (2)/"), QStringLiteral("x (2)")},
        {8, 1, QStringLiteral("x"), QStringLiteral("Top/x/"), QStringLiteral("x")},
        {9, 1, QStringLiteral("x"), QStringLiteral("Top/x (3)/"), QStringLiteral("x (3)")},
        {10, 0, longName, longCut + QLatin1Char('/'), longName},
        {11, 0, longName + QStringLiteral(" (2)"), SafeFolderName(longName + QStringLiteral(" (2)")) + QLatin1Char('/'),
         longName + QStringLiteral(" (2)")},
        // Its file-system name is numbered 2, which the sibling above holds as its own name.
        {12, 0, longName, longCut + QStringLiteral(" (2)/"), longName + QStringLiteral(" (3)")},
        {1, 0, QStringLiteral("Asked again"), QStringLiteral("Top/"), QStringLiteral("Top")},
    };
    // One CFolderDestinations instance is fed every step in order, since each answer depends on
    // the siblings already assigned. For each step the path, the kept name and the parent are
    // checked.
    CFolderDestinations d;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.folder);
        // Worked case: step 3 names "_", the same as nameless step 2, so it gets "Top/_ (2)/" and
        // keeps "_ (2)". Step 9 is the second "x"; "x (2)" is already a sibling's own name, so it
        // takes "x (3)".
        EXPECT_EQ(d.Assign(s.folder, s.parent, s.name), s.path);
        EXPECT_EQ(d.Name(s.folder), s.kept);
        EXPECT_EQ(d.Parent(s.folder), s.parent);
    }
    // " (2)" adds 4 bytes, so the cut name must leave that room under 255 for a numbered sibling's
    // folder to be creatable.
    EXPECT_LE(longCut.toUtf8().size() + 4, 255);
}

// Every folder on the way is a level of the path, one without a name too, up to a folder named as
// the store's top folder when the hierarchy is taken from the top (in exactly that case); the
// store's root, which has no name, never is. Only the store's top takes the engine's first level
// under a top folder's name: another folder there named so keeps a level of its own.
TEST(FolderPaths, EveryFolderIsALevelUpToTheTopFolderWhenAsked)
{
    // Each case names the store's top folder and whether the hierarchy starts from the top. The
    // defaulted inbox field lets the last two cases put a folder named like a top folder directly
    // under the store's top.
    const struct {
        const char* top;
        quint8 fromTop;
        const char* path;
        const char* files;
        const char* inbox = "Inbox";
    } cases[] = {
        {"IPM_SUBTREE", 1, "Inbox\\_\\Work\\", "Inbox/_/Work/"},
        {"TOP OF PERSONAL FOLDERS", 1, "Inbox\\_\\Work\\", "Inbox/_/Work/"},
        {"IPM_SUBTREE", 0, "IPM_SUBTREE\\Inbox\\_\\Work\\", "IPM_SUBTREE/Inbox/_/Work/"},
        {"ipm_subtree", 1, "ipm_subtree\\Inbox\\_\\Work\\", "ipm_subtree/Inbox/_/Work/"},
        {"IPM_SUBTREE", 1, "top of outlook data file (2)\\_\\Work\\", "top of outlook data file/_/Work/",
         "top of outlook data file"},
        {"IPM_SUBTREE", 0, "IPM_SUBTREE\\Top of Personal Folders\\_\\Work\\",
         "IPM_SUBTREE/Top of Personal Folders/_/Work/", "Top of Personal Folders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        SCOPED_TRACE(c.inbox);
        CStoreBuilder b;
        b.Top().name = QString::fromLatin1(c.top);
        // A chain Inbox, a folder with no name, and Work, with one message in Work. The expected
        // paths show the nameless level as "_".
        Mail(b.Top().AddFolder(QString::fromLatin1(c.inbox)).AddFolder(QString()).AddFolder(QStringLiteral("Work")),
             QStringLiteral("w"));
        CStoreExporter e;
        QTemporaryDir work, out;
        e.SetWorkFolder(work.path() + QLatin1Char('/'));
        ASSERT_EQ(e.OpenStoreMemory(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None)), store::StoreError::None);
        quint32 workFolder = 0, root = 0;
        for (const store::StoreFolder& f : e.StoreFolders()) {
            // Only Work is checked, so the single exported file shows exactly which levels its
            // destination path holds.
            e.SetFolderChecked(f.nid, f.name == QLatin1String("Work"));
            if (f.name == QLatin1String("Work"))
                workFolder = f.nid;
            // The root is the folder at depth 0; its path is expected to be a lone backslash
            // whatever the case.
            if (f.depth == 0)
                root = f.nid;
        }
        // Family 0 with store 0 is the EML-file road. The third argument is the from-top choice
        // that the cases vary.
        ASSERT_EQ(e.Export(0, 0, c.fromTop, out.path(), 0, 0, QString()), ExportResult::Done);
        EXPECT_EQ(e.GetFolderPath(workFolder), QString::fromLatin1(c.path));
        EXPECT_EQ(e.DestinationFolderOf(workFolder), QString::fromLatin1(c.files));
        EXPECT_TRUE(QFile::exists(out.filePath(QString::fromLatin1(c.files) + QStringLiteral("1.eml"))));
        EXPECT_EQ(e.GetFolderPath(root), QStringLiteral("\\"));
    }
}

TEST(ItemHeader, FormatOfMailAndItem)
{
    // Fields left unset give the defaults seen in the first expectation: kind word EMAIL, NO in
    // place of an RTF body path, and class IPM.Note. Each line ends in CRLF.
    ItemHeaderInfo h;
    h.deliveryTime = 132000000000000000LL;
    h.messageFlags = -3;
    EXPECT_EQ(h.Format(), QStringLiteral("EMAIL\r\nNO\r\n132000000000000000\r\nIPM.Note\r\n-3\r\n"));
    h.kindWord = QStringLiteral("TASK");
    h.rtfBodyPath = QStringLiteral("/w/b.Rtf");
    h.messageClass = QStringLiteral("IPM.Task");
    h.itemText = QStringLiteral("<ITEM>A : 1</ITEM>\r\n");
    // The item text is appended as it is, after the five header lines, with no separator added.
    EXPECT_EQ(h.Format(), QStringLiteral("TASK\r\n/w/b.Rtf\r\n132000000000000000\r\nIPM.Task\r\n-3\r\n<ITEM>A : 1</ITEM>\r\n"));
}

TEST(ItemRecordsHtml, ValuesAreEscapedAndTagsBecomeParagraphs)
{
    // Each <ITEM> line becomes a paragraph whose contents are HTML-escaped, quotes included. The
    // text form only drops the tags and keeps the CRLF.
    EXPECT_EQ(ItemRecordsToHtml(QStringLiteral("<ITEM>Name : <b>A & B</b></ITEM>\r\n<ITEM>x : \"y\"</ITEM>\r\n")),
              QStringLiteral("<p>Name : &lt;b&gt;A &amp; B&lt;/b&gt;</p>\r\n<p>x : &quot;y&quot;</p>\r\n"));
    EXPECT_EQ(ItemRecordsToText(QStringLiteral("<ITEM>a : 1</ITEM>\r\n")), QStringLiteral("a : 1\r\n"));
}

TEST(ReadWholeText, KeepsLineBreaksOfBothForms)
{
    QTemporaryDir dir;
    const QString narrow = dir.filePath(QStringLiteral("a.rtf"));
    // A narrow file has its CRLF turned into LF, as the expectation shows, while a bare LF stays
    // as it is.
    WriteBytes(narrow, QByteArray("{\\rtf1\\par\r\nnext\\b\nbold}"));
    EXPECT_EQ(ReadWholeTextFile(narrow), QStringLiteral("{\\rtf1\\par\nnext\\b\nbold}"));
    const QString wide = dir.filePath(QStringLiteral("w.txt"));
    const QString text = QStringLiteral("line one\r\nline \u20ac");
    // utf16() gives code units in host byte order, written raw at two bytes per character. The
    // reader is expected to take this as wide text and keep its CRLF unchanged.
    WriteBytes(wide, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    EXPECT_EQ(ReadWholeTextFile(wide), text);
    // A missing file reads as an empty string rather than an error.
    EXPECT_EQ(ReadWholeTextFile(dir.filePath(QStringLiteral("missing"))), QString());
}

TEST(ComposeMime, HeadersBodiesAndAttachments)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // The body file holds UTF-8 bytes for "café". The composed message must declare a UTF-8 text
    // part, and the parser must read it back as "café body".
    WriteBytes(folder + QStringLiteral("body.txt"), QByteArray("caf\xc3\xa9 body"));
    // The data starts with a NUL and holds 0xff, so the length 9 is given explicitly. The
    // attachment's digest is checked against these exact bytes.
    WriteBytes(folder + QStringLiteral("a.bin"), QByteArray("\x00\xff\x10 bytes", 9));
    const QString odd = QStringLiteral("x; \"y\" \u00fc.bin");

    // Headers with an X.500 sender, their own subject, and parts of their own.
    const QString headers = QStringLiteral(
        "From: /O=ORG/CN=ann\r\nSubject: From headers\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nold body\r\n--b--\r\n");
    // The supplied headers carry their own subject, an X.500 From and a multipart body. The
    // expectations show the subject taken from the headers, the From given as an argument winning,
    // and the headers' old body part dropped.
    const QString composed = ComposeMimeFile(folder, folder + QStringLiteral("body.txt"),
                                             {QStringLiteral("application/x-test")}, {odd}, {QString()},
                                             {folder + QStringLiteral("a.bin")}, QString(),
                                             QStringLiteral("Bob <bob@example.org>"),
                                             QStringLiteral("Ann <ann@example.org>"), QStringLiteral("unused subject"),
                                             headers, 1, 1, 0, 132000000000000000LL);
    ASSERT_FALSE(composed.isEmpty());
    // The composed file has the .mht extension, matched here so that only the one composed message
    // is summarised.
    const QList<QJsonObject> s = PythonSummaries(QStringLiteral(".*\\.mht"), {dir.path()});
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0]["subject"].toString(), QStringLiteral("From headers"));
    EXPECT_EQ(s[0]["from"].toString(), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_EQ(s[0]["to"].toString(), QStringLiteral("Bob <bob@example.org>"));
    EXPECT_FALSE(s[0]["date"].toString().isEmpty());
    EXPECT_EQ(s[0]["text"].toString(), QStringLiteral("caf\u00e9 body"));
    const QJsonArray files = s[0]["files"].toArray();
    ASSERT_GE(files.size(), 1);
    EXPECT_EQ(files[0].toObject()["name"].toString(), odd);
    EXPECT_EQ(files[0].toObject()["sha1"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("\x00\xff\x10 bytes", 9),
                                                           QCryptographicHash::Sha1).toHex()));
    const QByteArray raw = FileBytes(composed);
    // Either quoted or unquoted charset spelling is accepted, since both are valid MIME.
    EXPECT_TRUE(raw.contains("text/plain; charset=utf-8") || raw.contains("text/plain; charset=\"utf-8\""))
        << raw.constData();
    EXPECT_FALSE(raw.contains("old body"));

    // A body or attachment file that cannot be read composes nothing, and says which file and why.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QString failure;
    // The failure text names the file and the system error, e.g. "reading <folder>nobody.txt
    // failed: No such file or directory".
    EXPECT_EQ(ComposeMimeFile(folder, folder + QStringLiteral("nobody.txt"), {}, {}, {}, {}, QString(), QString(),
                              QString(), QStringLiteral("s"), QString(), 0, 0, 0, 0, QString(), QString(),
                              QByteArray(), &failure),
              QString());
    EXPECT_EQ(failure, QStringLiteral("reading %1nobody.txt failed: No such file or directory").arg(folder));
    EXPECT_EQ(ComposeMimeFile(folder, folder + QStringLiteral("body.txt"), {QStringLiteral("text/plain")},
                              {QStringLiteral("gone.txt")}, {QString()}, {folder + QStringLiteral("missing")}, QString(),
                              QString(), QString(), QStringLiteral("s"), QString(), 1, 1, 0, 0, QString(), QString(),
                              QByteArray(), &failure),
              QString());
    EXPECT_EQ(failure, QStringLiteral("reading %1missing failed: No such file or directory").arg(folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before) << "no message file is left of either";
}

TEST(FinishItem, RecordsKeptWithTheMessageAndEscaped)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A body of only tabs and spaces. With the body flag off, the item records are expected to
    // become the message's HTML body.
    WriteBytes(folder + QStringLiteral("blank.txt"), QByteArray("\t\t\t\t   "));
    WriteBytes(folder + QStringLiteral("body.txt"), QByteArray("own body"));
    const QString records = QStringLiteral("<ITEM>Title : A <&> B</ITEM>\r\n");
    for (const bool withBody : {false, true}) {
        const QString eml = ComposeMimeFile(folder, folder + (withBody ? QStringLiteral("body.txt") : QStringLiteral("blank.txt")),
                                            {}, {}, {}, {}, QString(), QString(), QStringLiteral("a@b.c"),
                                            QStringLiteral("Dinner"), QString(), withBody ? 1 : 0, 0, 0);
        ASSERT_FALSE(eml.isEmpty());
        CRichText rich;
        // The kind word "CONTACT" is prefixed to the subject as "CONTACT:Dinner". The records join
        // the text body in both cases and, when there is no body, the HTML one too, escaped.
        FinishItemMessageFile(folder, eml, records, &rich, QString(), 132000000000000000LL, QStringLiteral("CONTACT"));
        IMessage m = LoadMessageFromFile(eml);
        ASSERT_TRUE(m);
        EXPECT_EQ(m.GetSubject(), QStringLiteral("CONTACT:Dinner"));
        if (!withBody) {
            EXPECT_TRUE(m.GetHTMLBody().contains(QStringLiteral("<p>Title : A &lt;&amp;&gt; B</p>")))
                << m.GetHTMLBody().toStdString();
        }
        EXPECT_TRUE(m.GetTextBody().contains(QStringLiteral("Title : A <&> B")));
        if (withBody) {
            EXPECT_TRUE(m.GetTextBody().contains(QStringLiteral("own body")));
        }
        // Removed so the next iteration composes into a fresh file rather than finding this one.
        QFile::remove(eml);
    }

    // A finished message that cannot be written whole leaves the message as it was, and says why.
    const QString eml = ComposeMimeFile(folder, folder + QStringLiteral("blank.txt"), {}, {}, {}, {}, QString(),
                                        QString(), QStringLiteral("a@b.c"), QStringLiteral("Dinner"), QString(), 0, 0, 0);
    // The bytes of the composed message are kept to prove, after the failed finish, that the file
    // is left byte for byte as it was.
    const QByteArray composed = FileBytes(eml);
    QString failure;
    {
        // File size is limited to exactly the composed message's size. The finished message is
        // larger because it adds the records, so writing it to "<eml>.new" fails with "File too
        // large".
        testsupport::ScopedFileSizeLimit limit(rlim_t(composed.size()));
        ASSERT_TRUE(limit.IsSet());
        CRichText rich;
        EXPECT_FALSE(FinishItemMessageFile(folder, eml, records, &rich, QString(), 132000000000000000LL,
                                           QStringLiteral("CONTACT"), &failure));
    }
    EXPECT_EQ(failure, QStringLiteral("writing %1.new failed: File too large").arg(eml));
    EXPECT_EQ(FileBytes(eml), composed);
    // The temporary ".new" file is removed after the failure, so only the untouched original
    // remains.
    EXPECT_FALSE(QFile::exists(eml + QStringLiteral(".new")));
}

TEST_F(ExportTest, BuiltStoreAsEmlFilesWithAndWithoutHierarchy)
{
    // The store is opened once; both from-top settings export the same checked folders into their
    // own temporary destinations.
    Open(BuiltStore());
    for (const quint8 fromTop : {quint8(0), quint8(1)}) {
        QTemporaryDir out;
        ASSERT_EQ(exporter.Export(0, 0, fromTop, out.path(), 0, 0, QString()), ExportResult::Done);
        // The top folder's stored name differs in case from the one the option stops at.
        const QString top = QStringLiteral("Top of Personal Folders/");
        const QStringList files = FilesBelow(out.path());
        const QString longStem = SafeFolderName(QString(125, QChar(0x0436)) + QStringLiteral("\u0430\u0430\u0430"));
        const QString longStem2 = SafeFolderName(QString(125, QChar(0x0436)) + QStringLiteral("\u0431\u0431\u0431"));
        // The cut name must fit a file name, and the two long names, alike in their first 250
        // bytes, must not collapse into one folder.
        EXPECT_LE(longStem.toUtf8().size(), 255);
        EXPECT_NE(longStem, longStem2);
        // Fifteen files: six in Inbox, since the message without sender, subject or time takes
        // none, and one in each other folder. The count written in the summary must equal this
        // list's size.
        const QStringList expected = {top + QStringLiteral("Inbox/1.eml"), top + QStringLiteral("Inbox/2.eml"),
                                      top + QStringLiteral("Inbox/3.eml"), top + QStringLiteral("Inbox/4.eml"),
                                      top + QStringLiteral("Inbox/5.eml"), top + QStringLiteral("Inbox/6.eml"),
                                      top + QStringLiteral("Inbox/Sub_Folder/1.eml"),
                                      top + QStringLiteral("__/1.eml"), top + QStringLiteral("a_b/1.eml"),
                                      top + QStringLiteral("a_b (2)/1.eml"), top + QStringLiteral("a_b (2)/Kid/1.eml"),
                                      top + longStem + QStringLiteral("/1.eml"), top + longStem2 + QStringLiteral("/1.eml"),
                                      top + QStringLiteral("Contacts/1.eml"), top + QStringLiteral("Tasks/1.eml")};
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        EXPECT_EQ(files, sortedExpected);
        EXPECT_EQ(exporter.LastExportSummary().written, expected.size());

        QMap<QString, QJsonObject> bySubject;
        // Every exported file must parse without defects, and the project's own EML reader must
        // find the same subject as the Python summary.
        for (const QJsonObject& s : PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {out.path()})) {
            EXPECT_EQ(s["defects"].toInt(), 0) << s["path"].toString().toStdString();
            bySubject.insert(s["subject"].toString(), s);
            EmlSummary mine;
            ReadEmlSummary(s["path"].toString(), mine);
            EXPECT_EQ(mine.Subject, s["subject"].toString());
        }
        EXPECT_TRUE(bySubject["Html mail"]["text"].toString().contains(QStringLiteral("Hello &amp; welcome")));
        EXPECT_EQ(bySubject["Text mail"]["text"].toString().trimmed(), QStringLiteral("Plain text \u00e9t\u00e9 body"));
        EXPECT_EQ(bySubject["Text mail"]["from"].toString(), QStringLiteral("Ann Sender <ann@example.org>"));
        EXPECT_TRUE(bySubject["Text mail"]["to"].toString().contains(QStringLiteral("Bob")));
        // The date comes from kWhen in UTC, formatted as an RFC 2822 date.
        EXPECT_EQ(bySubject["Text mail"]["date"].toString(), QStringLiteral("Thu, 04 Mar 2021 05:06:07 +0000"));
        const QJsonArray files2 = bySubject["Text mail"]["files"].toArray();
        ASSERT_EQ(files2.size(), 1);
        EXPECT_EQ(files2[0].toObject()["name"].toString(), QStringLiteral("report; \"final\" \u00fcbersicht.bin"));
        EXPECT_TRUE(bySubject["Rtf mail"]["text"].toString().contains(QStringLiteral("second line")));
        EXPECT_FALSE(bySubject["Rtf mail"]["text"].toString().contains(QStringLiteral("\\rtf1")));
        EXPECT_TRUE(bySubject.contains(QStringLiteral("CONTACT:Dinner <Guest>")));
        EXPECT_TRUE(bySubject["TASK:Do it"]["text"].toString().contains(QStringLiteral("task body")));
        // The item's fields stay with its message, after its own body.
        EXPECT_TRUE(bySubject["TASK:Do it"]["text"].toString().contains(QStringLiteral("TASK OWNER : Owner & Co")))
            << bySubject["TASK:Do it"]["text"].toString().toStdString();
        // The attached message travels as an EML attachment of its own, whole.
        const QJsonArray outerFiles = bySubject["Outer mail"]["files"].toArray();
        ASSERT_EQ(outerFiles.size(), 1);
        EXPECT_EQ(outerFiles[0].toObject()["name"].toString(), QStringLiteral("Inner mail.eml"));
        const QJsonObject inner = outerFiles[0].toObject()["message"].toObject();
        EXPECT_EQ(inner["subject"].toString(), QStringLiteral("Inner mail"));
        EXPECT_EQ(inner["from"].toString(), QStringLiteral("Carl <carl@example.org>"));
        EXPECT_EQ(inner["text"].toString().trimmed(), QStringLiteral("Inner body"));
        // The inner message's body appears only inside its attachment, not in the outer message's
        // own text.
        EXPECT_FALSE(bySubject["Outer mail"]["text"].toString().contains(QStringLiteral("Inner body")));
        // A Unicode-string HTML body reads as the text it holds.
        EXPECT_EQ(bySubject["Unicode html"]["text"].toString().trimmed(),
                  QStringLiteral("<html><body><p>Gr\u00fc\u00dfe \u2013 \u65e5\u672c</p></body></html>"));
    }
    // The export's work files are gone; the configured work folder itself stays.
    EXPECT_TRUE(QDir(work.path()).exists());
    // Every work file is gone after both exports, hidden ones included, while the work folder
    // itself still exists.
    EXPECT_EQ(FilesBelow(work.path()), QStringList());
}

TEST_F(ExportTest, ProgressTextsSkipRuleAndCancel)
{
    // Three messages, the middle one with no sender, subject or time. The expected files and
    // progress show how the skipped one is counted.
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    Mail(f, QStringLiteral("one")).body = QStringLiteral("1");
    f.AddMessage();
    Mail(f, QStringLiteral("two")).body = QStringLiteral("2");
    Open(b.Build(EStoreLayout::Ansi32, EStoreEncoding::None));
    // Only F is checked, so the status texts hold exactly one folder line.
    for (const store::StoreFolder& sf : exporter.StoreFolders())
        exporter.SetFolderChecked(sf.nid, sf.name == QLatin1String("F"));
    ASSERT_EQ(exporter.Export(0, 0, 1, Dest(), 0, 0, QString()), ExportResult::Done);
    EXPECT_EQ(FilesBelow(dest.path()), (QStringList{QStringLiteral("Top of Personal Folders/F/1.eml"), QStringLiteral("Top of Personal Folders/F/2.eml")}));
    EXPECT_EQ(status.folders, QStringList{QStringLiteral("Saving Folder : Top of Personal Folders\\F\\")});
    EXPECT_EQ(status.subjects, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // The total counts the skipped message too: 3. The two written messages are numbered 1 and 2
    // on disk.
    EXPECT_EQ(status.counts, (QStringList{QStringLiteral("Saving 1 of 3"), QStringLiteral("Saving 2 of 3")}));
    // Positions are the message count over the total in percent, truncated: 1 × 100 / 3 = 33, then
    // 2 × 100 / 3 = 66.
    EXPECT_EQ(status.positions, (QList<int>{33, 66}));

    // A captureless lambda is needed to convert to the callback's function pointer type, so the
    // counter lives in a static and is reset before use.
    static int asked = 0;
    asked = 0;
    // The first question is answered 0 and every later one 1. The export is expected to stop as
    // Cancelled with no file left in its destination.
    exporter.SetCancelCallback([](void*) -> quint8 { return ++asked > 1; }, nullptr);
    QTemporaryDir out;
    EXPECT_EQ(exporter.Export(0, 0, 1, out.path(), 0, 0, QString()), ExportResult::Cancelled);
    EXPECT_EQ(FilesBelow(out.path()), QStringList());
}

TEST_F(ExportTest, TooLongPathAsksForAnotherDestinationAndCancelStops)
{
    CStoreBuilder b;
    Mail(b.Top().AddFolder(QStringLiteral("F")), QStringLiteral("one")).body = QStringLiteral("1");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    // A 250-character folder name under the destination makes the path too long to create, so the
    // exporter shows a message box and asks the browser for another destination.
    const QString longDest = Dest() + QString(250, QLatin1Char('d'));
    int browsed = 0;
    // The first browse offers "chosen" under the destination; every later browse returns an empty
    // string, which the second export takes as a cancel.
    exporter.SetDestinationBrowser([&] {
        ++browsed;
        return browsed == 1 ? Dest() + QStringLiteral("chosen") : QString();
    });
    EXPECT_EQ(exporter.Export(0, 0, 1, longDest, 0, 0, QString()), ExportResult::Done);
    EXPECT_EQ(browsed, 1);
    EXPECT_TRUE(boxes.lastText.startsWith(QStringLiteral("The provided path is too long to create\n")));
    EXPECT_TRUE(QFile::exists(Dest() + QStringLiteral("chosen/Top of Personal Folders/F/1.eml")));

    // browsed is already 1, so this browse gives an empty answer and the export ends Cancelled.
    EXPECT_EQ(exporter.Export(0, 0, 1, longDest, 0, 0, QString()), ExportResult::Cancelled);
}

TEST_F(ExportTest, PstRoadSendsFoldersItemsAndSplits)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task"));
    Mail(f, QStringLiteral("one")).body = QStringLiteral("1");
    Mail(f, QStringLiteral("two")).body = QStringLiteral("2");
    // The engine is given the exporter so it can report store sizes back to it. The size it
    // reports after each item exceeds the split size, so every item after the first starts a new
    // store.
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::Cyclic));
    RecordingEngine engine;
    engine.exporter = &exporter;
    engine.sizeAfterItem = 0x60000000LL;
    exporter.SetOutlookEngine(&engine);
    // Family 1 with store 1 is the PST road, and "P-" is the output name's prefix. The start call
    // is expected to carry it in front of the name derived from the source path.
    ASSERT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 2, QStringLiteral("P-")), ExportResult::Done);
    const QString start = QStringLiteral("Start|%1|P-ARCHIVE.PST||0").arg(Dest());
    // A Close comes before the first Start. The expected SendFolder lines then follow the store's
    // folder order, each ending in the folder's type number: 1 for mail, 2 for the task folder.
    QStringList expected = {QStringLiteral("Close"), start};
    for (const store::StoreFolder& sf : exporter.StoreFolders())
        if (sf.name != QLatin1String("Tasks"))
            expected << QStringLiteral("SendFolder|%1|1").arg(exporter.GetFolderPath(sf.nid));
        else
            // Past the split size after each item: the next item starts a new store, and the last
            // one none.
            expected << QStringLiteral("SendFolder|Top of Personal Folders\\Tasks\\|2") << QStringLiteral("SendItem|") << QStringLiteral("Close")
                     << start << QStringLiteral("SendFolder|Top of Personal Folders\\Tasks\\|2") << QStringLiteral("SendItem|");
    expected << QStringLiteral("Close");
    EXPECT_EQ(engine.calls, expected);
    EXPECT_EQ(engine.emlSubjects, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // The work folder stays private for every item, not only the first.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // The expected permissions are owner read, write and execute only, checked once per item, so
    // both items must see them.
    EXPECT_EQ(engine.folderPermissions, (QList<QFileDevice::Permissions>{owner, owner}));
    ASSERT_EQ(engine.headerTexts.size(), 2);
    // The task folder's messages keep the default class, so each header starts with the EMAIL kind
    // word and NO for the RTF path.
    EXPECT_TRUE(engine.headerTexts[0].startsWith(QStringLiteral("EMAIL\r\nNO\r\n132")));

    // A split whose restart fails stops the export with a failure.
    engine.calls.clear();
    // The first start succeeds and the restart at the split fails. One item is sent, the export
    // fails, and the generic saving box is shown.
    engine.startResults = {true, false};
    EXPECT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 2, QString()), ExportResult::Failed);
    EXPECT_EQ(engine.calls.count(QStringLiteral("SendItem|")), 1);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Some problem occurs while saving"));

    // A store the engine cannot finish as it closes it, at a split or at the end, is lost with the
    // items written into it: the export goes on with the next store and then says so.
    engine.calls.clear();
    // Counting closes: 1 is the close before the start, 2 ends the first split store, 3 ends the
    // export. Only close 2 leaves its store unfinished, so item "one" is lost and item "two" is
    // written.
    int closes = 0;
    engine.onClose = [&] { engine.closesWhole = ++closes != 2; }; // the first split's store only
    EXPECT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 2, QString()), ExportResult::Failed);
    EXPECT_EQ(engine.calls.count(QStringLiteral("SendItem|")), 2);
    EXPECT_EQ(exporter.LastExportSummary().failure, QStringLiteral("The PST file being written could not be finished."));
    EXPECT_EQ(exporter.LastExportSummary().written, 1);
    EXPECT_EQ(exporter.LastExportSummary().unwritten, 1);
    engine.onClose = nullptr;
    // The default closesWhole is restored, so that only the next run's engine setting decides the
    // outcome.
    engine.closesWhole = false;
    engine.calls.clear();
    // With no split there is one store. Its final close fails, so both items are lost and exactly
    // two Close calls are made.
    EXPECT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
    EXPECT_EQ(engine.calls.count(QStringLiteral("Close")), 2) << "the one before the start, and the last";
    EXPECT_EQ(exporter.LastExportSummary().written, 0);
    EXPECT_EQ(exporter.LastExportSummary().unwritten, 2);
}

// The engine writes an item while the next one is prepared: one it took and then could not write is
// told of with the next answer, and moves from the written items to the lost ones.
TEST_F(ExportTest, AnItemTheEngineTookAndCouldNotWriteIsCountedLost)
{
    // Three items, so an item lost second is reported while the third is being sent, and one lost
    // third is reported at the close.
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    for (const char* subject : {"one", "two", "three"})
        Mail(f, QString::fromLatin1(subject)).body = QStringLiteral("x");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    const struct {
        int lose;
        int written;
        int unwritten;
        const char* failure;
    } cases[] = {
        // Told with the answer to the third item, which is refused as well.
        {2, 1, 2, "The engine could not write an item it had taken (\"two\")."},
        // Told with the answer to the close.
        {3, 2, 1, "The engine could not write an item it had taken (\"three\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lose);
        // A fresh engine per case, so the calls and lost-item count of one case do not reach the
        // next. All three items are still offered to the engine in both cases.
        RecordingEngine engine;
        engine.loseItem = c.lose;
        exporter.SetOutlookEngine(&engine);
        EXPECT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
        const ExportSummary summary = exporter.LastExportSummary();
        EXPECT_EQ(summary.written, c.written);
        EXPECT_EQ(summary.unwritten, c.unwritten);
        EXPECT_EQ(summary.failure, QString::fromUtf8(c.failure));
        EXPECT_EQ(engine.calls.count(QStringLiteral("SendItem|")), 3);
        EXPECT_EQ(engine.calls.last(), QStringLiteral("Close"));
    }
}

// A folder that cannot take the PST is said to be so before any engine is started or blamed.
TEST_F(ExportTest, APstDestinationThatCannotBeWrittenIsSaidToBeSo)
{
    CStoreBuilder b;
    Mail(b.Top().AddFolder(QStringLiteral("F")), QStringLiteral("one")).body = QStringLiteral("1");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    // A plain file where a folder is expected, for the "not a folder" case.
    WriteBytes(Dest() + QStringLiteral("a-file"), "x");
    const QString readOnly = Dest() + QStringLiteral("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    testsupport::ScopedReadOnlyFolder locked(readOnly);
    const struct {
        QString destination;
        const char* why;
    } cases[] = {
        {QStringLiteral("relative/folder"), "it is not a full folder path"},
        {Dest() + QStringLiteral("missing"), "the folder does not exist"},
        {Dest() + QStringLiteral("a-file"), "it is not a folder"},
        {readOnly, "the folder cannot be written to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Where the folder could not be made read-only, as when running as root, the case is
        // skipped rather than failed. The check at the end accepts that only for root.
        if (c.destination == readOnly && !locked.IsSet())
            continue; // no read-only folder can be had here
        RecordingEngine engine;
        exporter.SetOutlookEngine(&engine);
        boxes.count = 0;
        EXPECT_EQ(exporter.Export(1, 1, 1, c.destination, 0, 0, QString()), ExportResult::Failed);
        EXPECT_EQ(exporter.LastExportSummary().failure,
                  QStringLiteral("The PST file could not be written to %1/: %2.").arg(c.destination, QLatin1String(c.why)));
        EXPECT_EQ(exporter.LastExportSummary().written, 0);
        // No engine call and no message box may happen for any of these destinations; the failure
        // goes to the summary alone.
        EXPECT_TRUE(engine.calls.isEmpty()) << engine.calls.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(boxes.count, 0) << boxes.lastText.toStdString();
    }
    // Making a folder read-only is expected to work for any user but root, who can write to it
    // anyway.
    EXPECT_TRUE(locked.IsSet() || ::geteuid() == 0) << "an ordinary user's folder can be made read-only";
}

// Two folders that a damaged store names as each other's parents: each still gets a destination of
// its own and its messages, and the export ends.
TEST_F(ExportTest, FoldersThatAreEachOthersParentsAreExportedAndTheExportEnds)
{
    CStoreBuilder b;
    SFolder& a = b.Top().AddFolder(QStringLiteral("A"));
    Mail(a, QStringLiteral("in a"));
    Mail(a.AddFolder(QStringLiteral("B")), QStringLiteral("in b"));
    QByteArray bytes = b.Build(EStoreLayout::Unicode64, EStoreEncoding::None);
    quint32 nidA = 0, nidB = 0, top = 0;
    {
        // A separate exporter reads the undamaged store only to learn the node ids of A, B and
        // their parent.
        CStoreExporter plain;
        ASSERT_EQ(plain.OpenStoreMemory(bytes), store::StoreError::None);
        for (const store::StoreFolder& f : plain.StoreFolders()) {
            if (f.name == QLatin1String("A")) {
                nidA = f.nid;
                top = f.parentNid;
            } else if (f.name == QLatin1String("B")) {
                nidB = f.nid;
            }
        }
    }
    // A's entry in the node index (node id, data and subnode blocks, parent) names B as its parent.
    QByteArray entry(8, '\0');
    // The node id as 8 little-endian bytes, the form in which it starts A's entry in the Unicode64
    // node index.
    qToLittleEndian<quint64>(nidA, entry.data());
    int patched = 0;
    for (qsizetype at = bytes.indexOf(entry); at >= 0; at = bytes.indexOf(entry, at + 1)) {
        // With node id, data block and subnode block at 8 bytes each, the parent sits at offset
        // 24. Matching it against the top folder picks the node index entry out of other places
        // the same id bytes may appear.
        if (at + 28 <= bytes.size() && qFromLittleEndian<quint32>(bytes.constData() + at + 24) == top) {
            qToLittleEndian<quint32>(nidB, bytes.data() + at + 24);
            ++patched;
        }
    }
    // Exactly one entry must be patched; otherwise the test would not be damaging the index as
    // described.
    ASSERT_EQ(patched, 1);
    Open(bytes);
    // The result is not checked: the test only requires that the export returns and that each
    // folder's message lands in a folder of its own.
    exporter.Export(0, 0, 0, dest.path(), 0, 0, QString());
    QStringList files = FilesBelow(dest.path());
    EXPECT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    QSet<QString> folders;
    for (const QString& file : std::as_const(files))
        folders.insert(QFileInfo(file).path());
    EXPECT_EQ(folders.size(), 2);
}

// A destination that is no full path, an empty one above all, is refused before any engine starts
// and before anything is written, on every road that writes below one; the Outlook Express road
// takes none.
TEST_F(ExportTest, AnEmptyOrRelativeDestinationIsRefusedOnEveryRoadThatTakesOne)
{
    CStoreBuilder b;
    Mail(b.Top().AddFolder(QStringLiteral("F")), QStringLiteral("one")).body = QStringLiteral("1");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    // A relative path would be taken from here.
    struct Back {
        // Restores the working directory when the test ends, even when an ASSERT leaves it early.
        QString to = QDir::currentPath();
        ~Back() { QDir::setCurrent(to); }
    } back;
    // With the destination as the working directory, any relative path the exporter wrongly used
    // would create files there. These would show in the empty-destination check of each case.
    ASSERT_TRUE(QDir::setCurrent(dest.path()));
    const struct {
        quint8 family, store;
        QString destination;
        QString failure;
    } cases[] = {
        // The PST road first: on it a wrong answer writes nothing but tells the engine.
        {1, 1, QString(), QStringLiteral("The PST file could not be written: no destination folder was given.")},
        {1, 0, QString(), QStringLiteral("The MSG files could not be written: no destination folder was given.")},
        {0, 0, QString(), QStringLiteral("The message files could not be written: no destination folder was given.")},
        {1, 1, QStringLiteral("out"), QStringLiteral("The PST file could not be written to out/: it is not a full folder path.")},
        {1, 0, QStringLiteral("out/"), QStringLiteral("The MSG files could not be written to out/: it is not a full folder path.")},
        {0, 0, QStringLiteral("out"), QStringLiteral("The message files could not be written to out/: it is not a full folder path.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        RecordingEngine engine;
        exporter.SetOutlookEngine(&engine);
        boxes.count = 0;
        // The engine is set on every road, so an engine call on the EML road would show up as
        // well; none may happen.
        const ExportResult result = exporter.Export(c.family, c.store, 0, c.destination, 0, 0, QString());
        EXPECT_TRUE(engine.calls.isEmpty()) << engine.calls.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(result, ExportResult::Failed);
        EXPECT_EQ(exporter.LastExportSummary().failure, c.failure);
        EXPECT_EQ(exporter.LastExportSummary().written, 0);
        EXPECT_EQ(boxes.count, 0) << boxes.lastText.toStdString();
        EXPECT_EQ(FilesBelow(dest.path()), QStringList());
    }
    // The engine is cleared because each case's engine was destroyed at the end of its iteration.
    exporter.SetOutlookEngine(nullptr);

    FakeOeStore oe;
    exporter.SetOutlookExpressStore(&oe);
    // The Outlook Express road takes no destination, so an empty one still exports. The 7 is
    // passed through as given and appears in the store's Folder call in another test.
    EXPECT_EQ(exporter.Export(0, 1, 0, QString(), 7, 0, QString()), ExportResult::Done);
    EXPECT_TRUE(oe.calls.contains(QStringLiteral("Save|one"))) << oe.calls.join(QLatin1Char(' ')).toStdString();
    exporter.SetOutlookExpressStore(nullptr);
}

// The engine writes an item while the next one is prepared and reports its size after that: the
// split still falls after the item that took the store to the split size, and only near that
// size is the engine asked for it.
TEST_F(ExportTest, ASplitFallsAfterTheItemThatReachedTheSizeThoughSizesComeLate)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    for (int i = 1; i <= 30; ++i)
        Mail(f, QStringLiteral("mail %1").arg(i)).body = QStringLiteral("body");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    // Each item adds 100 KB; the size after an item is reported with the answer to the item after
    // the next one, or, with every size not yet reported, when asked.
    struct LateSizes : RecordingEngine {
        // The size after each item of the current store, growing by 100 KB per item: after item k
        // it is k × 100 KB.
        QList<qint64> sizes; // after each item of the store being written
        int reported = 0;    // of them
        int asked = 0;
        // Reports each size not yet reported, up to items, to the exporter in order.
        void ReportUpTo(int items)
        {
            for (; reported < items; ++reported)
                exporter->SetReportedStoreSize(sizes.at(reported));
        }
        bool SendItem(const QString& folder, const QString& target) override
        {
            const bool taken = RecordingEngine::SendItem(folder, target);
            sizes << (sizes.size() + 1) * 100 * 1024;
            // The size after item k is reported only when item k+2 is sent. At item 20 the
            // exporter has heard only 1,800 KB, though the store already holds 2,000 KB.
            ReportUpTo(int(sizes.size()) - 2);
            return taken;
        }
        bool ReportStoreSize() override
        {
            ++asked;
            calls << QStringLiteral("Size");
            // When asked, every size so far is reported at once. This is how the exporter learns
            // that item 20 reached the split size.
            ReportUpTo(int(sizes.size()));
            return true;
        }
        bool Start(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                   const QString& f, QWidget* w, quint8 flag) override
        {
            // A new store starts with no items, so sizes and the reported count restart; the
            // second store's sizes begin again at 100 KB.
            sizes.clear();
            reported = 0;
            return RecordingEngine::Start(a, b, c, d, e, f, w, flag);
        }
    } engine;
    engine.exporter = &exporter;
    exporter.SetOutlookEngine(&engine);
    // 2,000 KB is reached exactly after the 20th item of a store, since each item adds 100 KB.
    exporter.SetSplitSize(2000 * 1024);
    ASSERT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 1, QString()), ExportResult::Done);
    // -1 is set back afterwards, so the split size set here stays within this test.
    exporter.SetSplitSize(-1);
    EXPECT_EQ(exporter.LastExportSummary().written, 30);
    // Stores of 20 and 10 items: the 20th reaches 2,000 KB.
    QList<int> itemsPerStore;
    // Counts SendItem calls between Start calls, giving the number of items in each store.
    for (const QString& call : std::as_const(engine.calls))
        if (call.startsWith(QLatin1String("Start|")))
            itemsPerStore << 0;
        else if (call == QLatin1String("SendItem|"))
            ++itemsPerStore.last();
    EXPECT_EQ(itemsPerStore, (QList<int>{20, 10}));
    EXPECT_EQ(engine.calls.count(QStringLiteral("Close")), 3) << "the one before the start, the split, the last";
    // Asked only while what the items since the last report can have added reaches the split size.
    EXPECT_GE(engine.asked, 1);
    EXPECT_LE(engine.asked, 8);
    // The search for Close starts at index 1 to skip the close before the first start. The first
    // size question must come before the split's close.
    EXPECT_LT(engine.calls.indexOf(QStringLiteral("Size")), engine.calls.indexOf(QStringLiteral("Close"), 1));
    // Counts the items sent before the first size question. With 100 KB per item and 2,000 KB to
    // reach, asking before the 10th item would be far too early.
    const int firstAsked = int(engine.calls.mid(0, engine.calls.indexOf(QStringLiteral("Size"))).count(QStringLiteral("SendItem|")));
    EXPECT_GE(firstAsked, 10) << "far from the split size, items go on unasked";
}

TEST_F(ExportTest, MsgRoadAndEngineThatDoesNotStart)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    Mail(f, QStringLiteral("one")).body = QStringLiteral("1");
    Mail(f, QStringLiteral("two")).body = QStringLiteral("2");
    // The ANSI layout with permutative encoding. The MSG road is expected to read messages the
    // same way whatever the layout and encoding.
    Open(b.Build(EStoreLayout::Ansi32, EStoreEncoding::Permutative));
    RecordingEngine engine;
    exporter.SetOutlookEngine(&engine);
    // Family 1 with store 0 is the MSG road. The engine is started with empty names and given one
    // target path per message, under folders the exporter creates itself.
    ASSERT_EQ(exporter.Export(1, 0, 1, Dest(), 0, 3, QString()), ExportResult::Done);
    EXPECT_EQ(engine.calls.first(), QStringLiteral("Close"));
    EXPECT_EQ(engine.calls.at(1), QStringLiteral("Start||||0"));
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("SendItem|%1Top of Personal Folders/F/1.msg").arg(Dest())));
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("SendItem|%1Top of Personal Folders/F/2.msg").arg(Dest())));
    EXPECT_TRUE(QDir(Dest() + QStringLiteral("Top of Personal Folders/F")).exists());

    engine.calls.clear();
    // A start that fails on the MSG road shows the box about Outlook being installed. It also
    // closes the engine once more after the failed start.
    engine.startResult = false;
    EXPECT_EQ(exporter.Export(1, 0, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
    EXPECT_EQ(boxes.lastText,
              QStringLiteral("Some problem occurs while saving, please make sure that outlook is installed!"));
    EXPECT_EQ(engine.calls, (QStringList{QStringLiteral("Close"), QStringLiteral("Start||||0"), QStringLiteral("Close")}));
}

TEST_F(ExportTest, OutlookExpressRoad)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    Mail(f, QStringLiteral("one")).body = QStringLiteral("1");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    for (const store::StoreFolder& sf : exporter.StoreFolders())
        exporter.SetFolderChecked(sf.nid, sf.name == QLatin1String("F"));
    FakeOeStore oe;
    exporter.SetOutlookExpressStore(&oe);
    // The store is opened, F's path is given with the passed-through 7, and each message is saved
    // by subject.
    ASSERT_EQ(exporter.Export(0, 1, 1, Dest(), 7, 0, QString()), ExportResult::Done);
    EXPECT_EQ(oe.calls, (QStringList{QStringLiteral("Open"), QStringLiteral("Folder|Top of Personal Folders\\F\\|7"), QStringLiteral("Save|one")}));
    // A store that does not open ends the road at once: only Open is called and the export fails.
    oe.opens = false;
    oe.calls.clear();
    EXPECT_EQ(exporter.Export(0, 1, 1, Dest(), 7, 0, QString()), ExportResult::Failed);
    EXPECT_EQ(oe.calls, QStringList{QStringLiteral("Open")});
}

// A cancel answered once, inside the walk over a folder's messages, ends the whole export.
TEST_F(ExportTest, CancelInsideTheWalkStopsTheExport)
{
    CStoreBuilder b;
    for (const char* name : {"F1", "F2"}) {
        SFolder& f = b.Top().AddFolder(QString::fromLatin1(name));
        Mail(f, QStringLiteral("%1 one").arg(QLatin1String(name))).body = QStringLiteral("1");
        Mail(f, QStringLiteral("%1 two").arg(QLatin1String(name))).body = QStringLiteral("2");
    }
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    // The callback needs both the status and a flag, so both travel in this struct through the
    // callback's void pointer.
    struct OneShot {
        RecordingStatus* status;
        bool answered = false;
    } once{&status};
    exporter.SetCancelCallback(
        [](void* arg) -> quint8 {
            auto* o = static_cast<OneShot*>(arg);
            // Cancels once, when exactly one subject has been shown, that is after F1's first
            // message. The cancel must then end the whole export, so F2 is never reached.
            if (o->answered || o->status->subjects.size() != 1)
                return 0;
            o->answered = true;
            return 1;
        },
        &once);
    EXPECT_EQ(exporter.Export(0, 0, 1, Dest(), 0, 0, QString()), ExportResult::Cancelled);
    EXPECT_TRUE(once.answered);
    EXPECT_EQ(FilesBelow(dest.path()), QStringList{QStringLiteral("Top of Personal Folders/F1/1.eml")});
}

// Whatever ends an export, every message of the checked folders is counted once: written,
// damaged or not written, those the export never reached included.
TEST_F(ExportTest, EveryMessageOfTheCheckedFoldersIsCountedWhateverEndsTheExport)
{
    CStoreBuilder b;
    for (const char* name : {"F1", "F2"}) {
        SFolder& f = b.Top().AddFolder(QString::fromLatin1(name));
        for (int i = 1; i <= 3; ++i)
            Mail(f, QStringLiteral("%1 m%2").arg(QLatin1String(name)).arg(i)).body = QStringLiteral("x");
    }
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    // The browser always declines, so the too-long destination case ends Cancelled instead of
    // asking again.
    exporter.SetDestinationBrowser([] { return QString(); });
    using Arrange = std::function<void(RecordingEngine&, FakeOeStore&)>;
    // Each row names what goes wrong, the road (family and store), the destination, and how the
    // engine or Outlook Express store is set up to fail. It also gives the result expected.
    const struct {
        const char* name;
        quint8 family, store;
        QString destination;
        Arrange arrange;
        ExportResult result;
    } cases[] = {
        {"the engine loses an item", 1, 1, Dest(), [](RecordingEngine& e, FakeOeStore&) { e.loseItem = 2; },
         ExportResult::Failed},
        {"the engine refuses an item", 1, 0, Dest(), [](RecordingEngine& e, FakeOeStore&) { e.acceptItems = false; },
         ExportResult::Failed},
        {"the engine does not start", 1, 0, Dest(), [](RecordingEngine& e, FakeOeStore&) { e.startResult = false; },
         ExportResult::Failed},
        {"the PST store cannot be finished", 1, 1, Dest(),
         [](RecordingEngine& e, FakeOeStore&) { e.closesWhole = false; }, ExportResult::Failed},
        {"the PST folder is missing", 1, 1, Dest() + QStringLiteral("missing"), {}, ExportResult::Failed},
        {"the mail store does not open", 0, 1, Dest(), [](RecordingEngine&, FakeOeStore& oe) { oe.opens = false; },
         ExportResult::Failed},
        {"no shorter destination is given", 0, 0, Dest() + QString(250, QLatin1Char('d')), {},
         ExportResult::Cancelled},
        {"the user cancels after the first message", 0, 0, Dest(), {}, ExportResult::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        FakeOeStore oe;
        // Rows without an arrangement hold an empty std::function, which must not be called.
        if (c.arrange)
            c.arrange(engine, oe);
        exporter.SetOutlookEngine(&engine);
        exporter.SetOutlookExpressStore(&oe);
        status = RecordingStatus();
        // Only the row with an ordinary destination that expects a cancel cancels through the
        // callback; the too-long destination cancels through the declining browser.
        const bool cancels = c.result == ExportResult::Cancelled && c.destination == Dest();
        exporter.SetCancelCallback(
            cancels ? +[](void* s) -> quint8 { return !static_cast<RecordingStatus*>(s)->subjects.isEmpty(); } : nullptr,
            &status);
        EXPECT_EQ(exporter.Export(c.family, c.store, 1, c.destination, 0, 0, QString()), c.result);
        const ExportSummary summary = exporter.LastExportSummary();
        // Two folders of three messages: written, damaged and unwritten must add up to 6 in every
        // case, and at most 5 may be written.
        EXPECT_EQ(summary.written + summary.damaged + summary.unwritten, 6)
            << summary.written << "/" << summary.damaged << "/" << summary.unwritten << " " << summary.failure.toStdString();
        EXPECT_LT(summary.written, 6);
        if (c.result == ExportResult::Failed) {
            EXPECT_FALSE(summary.failure.isEmpty());
        }
    }
    // The callback points at the fixture's status, so it is cleared before the fixture goes.
    exporter.SetCancelCallback(nullptr, nullptr);
}

// A file that stands under a message's name in the destination (an earlier export's) is replaced
// only by the whole message: when the message cannot be written, the file stays as it was.
TEST_F(ExportTest, AFileUnderAMessagesNameStaysUnlessTheWholeMessageTakesItsPlace)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    Mail(f, QStringLiteral("one")).body = QStringLiteral("1");
    QString big;
    // Numbers are added until the body reaches 600 KB. This message cannot fit in the room left on
    // the small disk, while the other two can.
    for (int i = 0; big.size() < 600 * 1024; ++i)
        big += QString::number(i * 7919) + QLatin1Char(' ');
    Mail(f, QStringLiteral("two")).body = big;
    Mail(f, QStringLiteral("three")).body = QStringLiteral("3");
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));

    QTemporaryDir clean;
    // An export to an ordinary folder gives the three file names and the sizes the messages have
    // when written whole.
    ASSERT_EQ(exporter.Export(0, 0, 0, clean.path(), 0, 0, QString()), ExportResult::Done);
    const QStringList files = FilesBelow(clean.path());
    ASSERT_EQ(files.size(), 3);

    // A 1 MB file system is mounted on the destination. Without permission to mount, the test is
    // skipped.
    testsupport::ScopedSmallDisk disk(dest.path(), "1m");
    if (!disk.IsSet())
        GTEST_SKIP() << "no file system can be mounted here";
    for (int n = 0; n < 3; ++n) {
        const QString path = dest.filePath(files[n]);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::NewOnly) && earlier.write("earlier " + QByteArray::number(n + 1)) > 0);
    }
    // Room for the small messages, not for the large one.
    QFile filler(dest.filePath(QStringLiteral("filler")));
    // The 700 KB filler leaves room for the small messages but not for the large one.
    ASSERT_TRUE(filler.open(QIODevice::NewOnly) && filler.write(QByteArray(700 * 1024, 'f')) == 700 * 1024);
    filler.close();

    // The large message cannot be written, so the export fails. The summary names the system's
    // out-of-space error.
    EXPECT_EQ(exporter.Export(0, 0, 0, dest.path(), 0, 0, QString()), ExportResult::Failed);
    const ExportSummary& summary = exporter.LastExportSummary();
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(summary.unwritten, 1);
    EXPECT_TRUE(summary.failure.contains(QLatin1String("No space left on device"))) << summary.failure.toStdString();
    for (int n = 0; n < 3; ++n) {
        const QByteArray now = FileBytes(dest.filePath(files[n]));
        // Only the message that did not fit leaves the earlier file untouched. The others are
        // compared by size with the clean export, since their boundaries differ in each export.
        if (n == 1)
            EXPECT_EQ(now, "earlier 2");
        else // the message itself (its boundaries are new in every export)
            EXPECT_EQ(now.size(), FileBytes(clean.filePath(files[n])).size()) << files[n].toStdString();
    }
    QStringList left = FilesBelow(dest.path());
    left.removeOne(QStringLiteral("filler"));
    // No temporary or partial file of the failed message may remain; only the messages' files and
    // the filler.
    EXPECT_EQ(left, files) << "nothing of the message that did not fit is left";
}

// A message whose block no longer matches its checksum is written as far as it reads and counted
// as damaged; a message whose blocks are gone is counted and not written; the rest go out whole.
TEST_F(ExportTest, DamagedMessagesAreCountedAndTheExportFails)
{
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        SCOPED_TRACE(int(layout));
        CStoreBuilder b;
        SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
        Mail(f, QStringLiteral("one")).body = QStringLiteral("first body");
        Mail(f, QStringLiteral("two")).body = QStringLiteral("second body, to be changed");
        Mail(f, QStringLiteral("three")).body = QStringLiteral("third body");
        QByteArray bytes = b.Build(layout, EStoreEncoding::None);
        const QString marker = QStringLiteral("to be changed");
        // The marker is searched for in its UTF-16 form first, as the Unicode layout stores
        // strings.
        qsizetype at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(marker.utf16()), marker.size() * 2));
        if (at < 0)
            at = bytes.indexOf(marker.toLatin1()); // the narrow layout may hold 8-bit strings
        ASSERT_GT(at, 0);
        // One character of the stored body is changed in place, so the block's checksum no longer
        // matches its bytes while the text still reads.
        bytes[at] = 'T';
        CStoreExporter damaged;
        // A work folder of its own, so its files do not mix with the fixture exporter's.
        damaged.SetWorkFolder(work.path() + QStringLiteral("/d/"));
        ASSERT_EQ(damaged.OpenStoreMemory(bytes), store::StoreError::None);
        for (const store::StoreFolder& sf : damaged.StoreFolders())
            damaged.SetFolderChecked(sf.nid, true);
        QTemporaryDir out;
        EXPECT_EQ(damaged.Export(0, 0, 1, out.path(), 0, 0, QString()), ExportResult::Failed);
        EXPECT_EQ(damaged.LastExportSummary().written, 2);
        EXPECT_EQ(damaged.LastExportSummary().damaged, 1);
        EXPECT_FALSE(damaged.LastExportSummary().failure.isEmpty());
        const QString damagedLine = QStringLiteral("\"two\": damaged in the store, written as far as it could be read.");
        EXPECT_EQ(damaged.LastExportSummary().lost.Lines(), QStringList{damagedLine});
        const QMap<QString, QString> written = ExportedBySubject(out.path());
        EXPECT_EQ(written.keys(), (QStringList{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")}));
        // The damaged message is written as read, with the changed capital T in its body.
        EXPECT_TRUE(written.value(QStringLiteral("two")).contains(QStringLiteral("To be changed")));

        // Taken by the engine and then lost, the damaged item moves to the lost ones, counted once.
        RecordingEngine engine;
        engine.loseItem = 2;
        damaged.SetOutlookEngine(&engine);
        // The engine loses the second item, the damaged one. Its damage line stays, a loss line is
        // added, and the third item is refused as well. This gives written 1, damaged 0, unwritten
        // 2.
        EXPECT_EQ(damaged.Export(1, 1, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
        const ExportSummary& lost = damaged.LastExportSummary();
        EXPECT_EQ(lost.written, 1);
        EXPECT_EQ(lost.damaged, 0);
        EXPECT_EQ(lost.unwritten, 2);
        EXPECT_EQ(lost.lost.Lines(), (QStringList{damagedLine,
                                                  QStringLiteral("\"two\": the engine could not write it after it had taken it."),
                                                  QStringLiteral("\"three\": the engine did not take it.")}));
        damaged.SetOutlookEngine(nullptr);

        // Cut off before the last block: whatever cannot be read is counted, never silently missing.
        CStoreExporter cut;
        cut.SetWorkFolder(work.path() + QStringLiteral("/c/"));
        // Cut ten bytes past the change. If the cut store does not even open, there is nothing to
        // export and the layout's check is skipped.
        if (cut.OpenStoreMemory(bytes.left(at + 10)) != store::StoreError::None)
            continue;
        for (const store::StoreFolder& sf : cut.StoreFolders())
            cut.SetFolderChecked(sf.nid, true);
        QTemporaryDir cutOut;
        EXPECT_EQ(cut.Export(0, 0, 1, cutOut.path(), 0, 0, QString()), ExportResult::Failed);
    }
}

// A message the store cannot give at all still takes its number, as a message that cannot be
// written does: the next one takes the next number, and the lost one is named with its reason.
TEST_F(ExportTest, AMessageThatCannotBeReadKeepsItsNumber)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    for (const char* subject : {"one", "two", "three"})
        Mail(f, QString::fromLatin1(subject)).body = QStringLiteral("body");
    QByteArray bytes = b.Build(EStoreLayout::Unicode64, EStoreEncoding::None);
    {
        // The data block of the second message, emptied.
        store::CStoreReader reader;
        ASSERT_EQ(reader.OpenMemory(bytes), store::StoreError::None);
        QList<store::NodeEntry> messages;
        // Collects the message nodes in the order the node index gives them. The second is the one
        // damaged below.
        reader.Database().EnumerateNodes([&](const store::NodeEntry& n) {
            if (store::NidType(n.nid) == store::kNidTypeNormalMessage)
                messages.append(n);
            return true;
        });
        ASSERT_EQ(messages.size(), 3);
        store::BlockRef block;
        ASSERT_EQ(reader.Database().LookupBlock(messages[1].bidData, block), store::StoreError::None);
        // The second message's data block is zeroed, so nothing of it, its subject included, can
        // be read.
        bytes.replace(qsizetype(block.offset), block.size, QByteArray(block.size, '\0'));
    }
    Open(bytes);
    EXPECT_EQ(exporter.Export(0, 0, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
    const ExportSummary& summary = exporter.LastExportSummary();
    EXPECT_EQ(summary.written, 2);
    EXPECT_EQ(summary.damaged, 1);
    // The lost message has no readable subject, so the line names it as a message without a
    // subject.
    EXPECT_EQ(summary.lost.Lines(),
              QStringList{QStringLiteral("A message without a subject: it could not be read from the store.")});
    // The unread message keeps number 2, so the third message is written as 3.eml and no 2.eml
    // exists.
    EXPECT_EQ(FilesBelow(dest.path()), (QStringList{QStringLiteral("Top of Personal Folders/F/1.eml"),
                                                    QStringLiteral("Top of Personal Folders/F/3.eml")}));
    EmlSummary third;
    ReadEmlSummary(Dest() + QStringLiteral("Top of Personal Folders/F/3.eml"), third);
    EXPECT_EQ(third.Subject, QStringLiteral("three"));
}

// A PST that holds no item of an export that failed or was stopped is given up unnamed, so that
// nothing a user would take for the export stands; one that holds an item, or that ends an export
// that went well, is finished.
TEST_F(ExportTest, APstThatHoldsNoItemOfAFailedExportIsGivenUp)
{
    CStoreBuilder b;
    SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
    for (const char* subject : {"one", "two"})
        Mail(f, QString::fromLatin1(subject)).body = QStringLiteral("x");
    // An extra folder with no messages, checked alone in the last case. It shows that an export
    // that went well finishes its store even when the store holds no item.
    b.Top().AddFolder(QStringLiteral("Empty"));
    Open(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None));
    const struct {
        const char* name;
        bool acceptItems;
        int loseItem;
        bool cancel;     // at the first message
        bool emptyOnly;  // only the folder without messages is checked
        ExportResult result;
        const char* end; // the engine's last call
    } cases[] = {
        {"the first item refused", false, 0, false, false, ExportResult::Failed, "Abandon"},
        {"the first item taken and then lost", true, 1, false, false, ExportResult::Failed, "Abandon"},
        {"stopped before the first item", true, 0, true, false, ExportResult::Cancelled, "Abandon"},
        {"the second item lost, the first kept", true, 2, false, false, ExportResult::Failed, "Close"},
        {"a folder without messages", true, 0, false, true, ExportResult::Done, "Close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        engine.acceptItems = c.acceptItems;
        engine.loseItem = c.loseItem;
        exporter.SetOutlookEngine(&engine);
        for (const store::StoreFolder& sf : exporter.StoreFolders())
            exporter.SetFolderChecked(sf.nid, !c.emptyOnly || sf.name == QLatin1String("Empty"));
        // Stopped once the engine has the folder, before its first message.
        if (c.cancel)
            exporter.SetCancelCallback(
                [](void* e) -> quint8 {
                    // Cancels once the engine has received F as a mail folder, its SendFolder call
                    // ending in "\F\|1". This is before any of its messages is sent.
                    const QStringList& calls = static_cast<RecordingEngine*>(e)->calls;
                    return std::any_of(calls.begin(), calls.end(),
                                       [](const QString& call) { return call.endsWith(QLatin1String("\\F\\|1")); });
                },
                &engine);
        EXPECT_EQ(exporter.Export(1, 1, 1, Dest(), 0, 0, QString()), c.result) << exporter.LastExportSummary().failure.toStdString();
        exporter.SetCancelCallback(nullptr, nullptr);
        EXPECT_EQ(engine.calls.last(), QLatin1String(c.end)) << engine.calls.join(QLatin1Char(' ')).toStdString();
        // Exactly two ending calls: the Close before the start and the final Close or Abandon.
        EXPECT_EQ(engine.calls.count(QStringLiteral("Abandon")) + engine.calls.count(QStringLiteral("Close")), 2);
    }
    exporter.SetOutlookEngine(nullptr);
}

namespace {

// The leaves of a store's node index: where each lies, and the nodes it holds.
template <typename L>
void NodeLeaves(const QByteArray& file, quint64 page, QList<std::pair<quint64, QList<store::NodeEntry>>>& out)
{
    // The layout type L gives the byte offsets of the page's entry count, entry size and level.
    // Pages above level 0 lead to child pages by their offsets, and level-0 pages are leaves.
    const auto* p = reinterpret_cast<const quint8*>(file.constData()) + page;
    QList<store::NodeEntry> entries;
    // Entries are laid out one after another from the start of the page, each p[kCbEnt] bytes
    // long.
    for (int i = 0; i < p[L::kCEnt]; ++i) {
        const quint8* e = p + i * p[L::kCbEnt];
        if (p[L::kCLevel] > 0) {
            NodeLeaves<L>(file, L::BtIb(e), out);
        } else {
            store::NodeEntry n;
            n.nid = L::NbtNid(e);
            n.nidParent = L::NbtParent(e);
            entries.append(n);
        }
    }
    // Leaves are appended after their entries are read, in the order the walk meets them, with the
    // file offset of each page.
    if (p[L::kCLevel] == 0)
        out.append({page, entries});
}

} // namespace

// Messages a folder lists that the store cannot give are never lost without a word: those its
// contents table lists (or, once the table cannot be read either, its stored count promises) and the
// walk over the node index does not find are counted as not written; the rest go out.
TEST_F(ExportTest, MessagesAFolderListsButTheStoreCannotGiveAreCountedAsNotWritten)
{
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        SCOPED_TRACE(int(layout));
        CStoreBuilder b;
        SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
        // Seventy messages, so that at least one leaf of the node index holds nothing but messages
        // of F.
        for (int i = 0; i < 70; ++i)
            Mail(f, QStringLiteral("f%1").arg(i)).body = QStringLiteral("body");
        SFolder& g = b.Top().AddFolder(QStringLiteral("G"));
        Mail(g, QStringLiteral("g0")).body = QStringLiteral("body");
        Mail(g, QStringLiteral("g1")).body = QStringLiteral("body");
        const QByteArray pristine = b.Build(layout, EStoreEncoding::None);

        // A leaf of the node index that holds messages of F alone, and the block of F's contents table.
        store::CStoreReader reader;
        ASSERT_EQ(reader.OpenMemory(pristine), store::StoreError::None);
        QList<store::StoreFolder> folders;
        ASSERT_EQ(reader.ReadFolders(folders), store::StoreError::None);
        const auto folder = std::find_if(folders.cbegin(), folders.cend(), [](const store::StoreFolder& sf) { return sf.name == QLatin1String("F"); });
        ASSERT_NE(folder, folders.cend());
        store::NodeEntry table;
        // The contents table's node id is the folder's id with its low five type bits replaced by
        // the contents-table type.
        ASSERT_EQ(reader.Database().LookupNode((folder->nid & ~0x1Fu) | store::kNidTypeContentsTable, table), store::StoreError::None);
        store::BlockRef tableBlock;
        ASSERT_EQ(reader.Database().LookupBlock(table.bidData, tableBlock), store::StoreError::None);
        QList<std::pair<quint64, QList<store::NodeEntry>>> leaves;
        const auto* h = reinterpret_cast<const quint8*>(pristine.constData());
        if (layout == EStoreLayout::Ansi32)
            NodeLeaves<store::Ansi32>(pristine, store::ReadU32(h + store::Ansi32::kNbtRootIb), leaves);
        else
            NodeLeaves<store::Unicode64>(pristine, store::ReadU64(h + store::Unicode64::kNbtRootIb), leaves);
        // The first leaf all of whose entries are messages whose parent is F. Zeroing it loses
        // exactly those messages and no node of another folder.
        const auto leaf = std::find_if(leaves.cbegin(), leaves.cend(), [&](const auto& l) {
            return std::all_of(l.second.cbegin(), l.second.cend(), [&](const store::NodeEntry& n) {
                return n.nidParent == folder->nid && store::NidType(n.nid) == store::kNidTypeNormalMessage;
            });
        });
        ASSERT_NE(leaf, leaves.cend());
        const int lost = int(leaf->second.size());
        ASSERT_GT(lost, 0);

        QByteArray lostLeaf = pristine;
        // The whole page is zeroed, leaf header included, so its entries cannot be read at all.
        lostLeaf.replace(qsizetype(leaf->first), store::kPageSize, QByteArray(store::kPageSize, '\0'));
        QByteArray lostTable = lostLeaf;
        // The second store loses the table as well. The exporter then has only the folder's stored
        // count of messages to go on.
        lostTable.replace(qsizetype(tableBlock.offset), tableBlock.size, QByteArray(tableBlock.size, '\0'));
        for (const auto& [what, bytes] : {std::pair{"a leaf of the node index", lostLeaf}, std::pair{"and the contents table", lostTable}}) {
            SCOPED_TRACE(what);
            CStoreExporter damaged;
            damaged.SetWorkFolder(work.path() + QStringLiteral("/d/"));
            ASSERT_EQ(damaged.OpenStoreMemory(bytes), store::StoreError::None);
            for (const store::StoreFolder& sf : damaged.StoreFolders())
                damaged.SetFolderChecked(sf.nid, true);
            QTemporaryDir out;
            EXPECT_EQ(damaged.Export(0, 0, 1, out.path(), 0, 0, QString()), ExportResult::Failed);
            const ExportSummary& summary = damaged.LastExportSummary();
            // 72 messages in all. Those in the zeroed leaf are counted as not written, not
            // damaged, and every other message goes out.
            EXPECT_EQ(summary.written, 72 - lost);
            EXPECT_EQ(summary.unwritten, lost);
            EXPECT_EQ(summary.damaged, 0);
            EXPECT_FALSE(summary.failure.isEmpty());
            EXPECT_EQ(ExportedBySubject(out.path()).size(), 72 - lost);
        }
    }
}

TEST_F(ExportTest, CheckedFoldersAndTheStoreItem)
{
    CStoreBuilder b;
    b.Top().AddFolder(QStringLiteral("A")).AddFolder(QStringLiteral("B"));
    ASSERT_EQ(exporter.OpenStoreMemory(b.Build(EStoreLayout::Unicode64, EStoreEncoding::None)), store::StoreError::None);
    // The store item is not a folder of its own: checking it changes nothing. It reports true once
    // any folder below is checked.
    EXPECT_FALSE(exporter.HasCheckedFolder(CStoreExporter::kStoreItem));
    exporter.SetFolderChecked(CStoreExporter::kStoreItem, true);
    EXPECT_FALSE(exporter.HasCheckedFolder(CStoreExporter::kStoreItem));
    quint32 deepest = 0;
    for (const store::StoreFolder& f : exporter.StoreFolders())
        if (f.name == QLatin1String("B"))
            deepest = f.nid;
    exporter.SetFolderChecked(deepest, true);
    EXPECT_TRUE(exporter.HasCheckedFolder(CStoreExporter::kStoreItem));
    // The path lists every folder from the top folder down, each followed by a backslash.
    EXPECT_EQ(exporter.GetFolderPath(deepest), QStringLiteral("Top of Personal Folders\\A\\B\\"));
}

// The Python that runs the reference script: the system's, which has pffexport's library, when there.
QString ReferencePython()
{
    // The system interpreter is preferred when present; otherwise whichever python3 the PATH
    // finds.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

QList<QJsonObject> ReferenceItems(const QString& reader, const QString& storePath, const QString& out)
{
    QProcess python;
    // The script takes the reader's name, the store and an output folder, and prints one JSON
    // object per item.
    python.start(ReferencePython(), {testsupport::SourceDir() + QStringLiteral("/tests/export/data/reference_items.py"),
                                     reader, storePath, out});
    // Waits up to 300,000 ms, five minutes, since large stores take a while for the external
    // readers.
    EXPECT_TRUE(python.waitForFinished(300000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QJsonObject> items;
    // Empty lines, such as the one after the last newline, are skipped.
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            items.append(QJsonDocument::fromJson(line).object());
    return items;
}

// A subject without the kind word an item's subject starts with.
QString WithoutKindWord(const QString& subject)
{
    // Strips the first kind-word prefix found, so an exported item's subject can be matched with
    // the plain subject the readers give.
    for (const char* kind : {"JOURNAL:", "TASK:", "CALENDER:", "CONTACT:"})
        if (subject.startsWith(QLatin1String(kind)))
            return subject.mid(qsizetype(qstrlen(kind)));
    return subject;
}

// Names and addresses of a header's recipients, lower-cased.
QStringList Recipients(const QJsonObject& summary, const char* key)
{
    QStringList out;
    // Each entry is an array of parts such as name and address. Empty parts are skipped, and the
    // rest are whitespace-simplified and lower-cased for loose matching.
    for (const QJsonValue& v : summary[QLatin1String(key)].toArray())
        for (const QJsonValue& part : v.toArray())
            if (!part.toString().isEmpty())
                out << part.toString().simplified().toLower();
    return out;
}

// One reference item against the exported message with its subject: sender, recipients, date,
// the start of the body and the attachments.
void ExpectItemMatches(const QJsonObject& ref, const QJsonObject& mine)
{
    const std::string what = (ref["source"].toString() + QStringLiteral(": ") + ref["subject"].toString()).toStdString();
    SCOPED_TRACE(what);
    const QStringList from = Recipients(mine, "from_entries");
    const QJsonArray sender = ref["sender"].toArray();
    // Any one of the reference's sender forms is enough.
    if (!sender.isEmpty()) {
        bool found = false;
        for (const QJsonValue& s : sender)
            found = found || from.contains(s.toString().simplified().toLower());
        EXPECT_TRUE(found) << "from " << mine["from"].toString().toStdString();
    }
    const QStringList to = Recipients(mine, "to_entries");
    for (const QJsonValue& r : ref["recipients"].toArray()) {
        const QString name = r.toArray().at(0).toString().simplified().toLower();
        const QString address = r.toArray().at(1).toString().simplified().toLower();
        // Each reference recipient must be found by name or by address; an empty name or address
        // never counts as found.
        EXPECT_TRUE((!name.isEmpty() && to.contains(name)) || (!address.isEmpty() && to.contains(address)))
            << "to " << mine["to"].toString().toStdString() << " lacks " << (name + QLatin1Char('|') + address).toStdString();
    }
    const QJsonArray times = ref["times"].toArray();
    if (!times.isEmpty() && !mine["timestamp"].isNull()) {
        bool found = false;
        for (const QJsonValue& t : times)
            found = found || qAbs(t.toInteger() - mine["timestamp"].toInteger()) <= 1;
        EXPECT_TRUE(found) << "date " << mine["date"].toString().toStdString();
    }
    // The text and HTML bodies of one message may differ in their quotation marks.
    const auto plainQuotes = [](QString text) {
        return text.replace(QChar(0x2019), QLatin1Char('\'')).replace(QChar(0x2018), QLatin1Char('\''))
            .replace(QChar(0x201C), QLatin1Char('"')).replace(QChar(0x201D), QLatin1Char('"')).simplified();
    };
    // Only the first 40 characters of the reference body are compared, after curly quotes are made
    // plain and whitespace simplified.
    const QString body = plainQuotes(ref["body"].toString()).left(40);
    if (!body.isEmpty()) {
        EXPECT_TRUE(plainQuotes(mine["plain"].toString()).contains(body))
            << body.toStdString() << " | " << mine["plain"].toString().simplified().left(300).toStdString();
    }
    QStringList digests, messages;
    for (const QJsonValue& v : mine["files"].toArray()) {
        digests << v.toObject()["sha1"].toString();
        messages << v.toObject()["message"].toObject()["subject"].toString();
    }
    // File attachments are matched by digest, and attached messages by subject.
    for (const QJsonValue& d : ref["files"].toArray())
        EXPECT_TRUE(digests.contains(d.toString())) << "attachment " << d.toString().toStdString();
    for (const QJsonValue& m : ref["messages"].toArray())
        EXPECT_TRUE(messages.contains(m.toString())) << "attached message " << m.toString().toStdString();
}

// Exports every folder of the store as EML files and compares every item pffexport (with its
// library for the kinds it skips) and readpst find with the exported one of the same subject, and
// checks that every exported item, whatever its kind, was compared. Returns how many were.
qsizetype ExpectExportMatchesReferences(const QString& storePath)
{
    QTemporaryDir work, ours, theirs;
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    exporter.SetSourceStorePath(storePath);
    EXPECT_EQ(exporter.OpenStore(storePath), store::StoreError::None);
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    // Every folder is exported as EML files with the hierarchy from the top, and the export must
    // succeed on the real store.
    EXPECT_EQ(exporter.Export(0, 0, 0, ours.path(), 0, 0, QString()), ExportResult::Done)
        << exporter.LastExportSummary().failure.toStdString();

    const QList<QJsonObject> mine = PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {ours.path()});
    for (const QJsonObject& m : mine) {
        EmlSummary s;
        ReadEmlSummary(m["path"].toString(), s);
        EXPECT_EQ(s.Subject, m["subject"].toString());
        EXPECT_EQ(m["defects"].toInt(), 0) << m["path"].toString().toStdString();
    }
    QList<QJsonObject> refs = ReferenceItems(QStringLiteral("pffexport"), storePath, theirs.path());
    refs += ReferenceItems(QStringLiteral("readpst"), storePath, theirs.path());
    QSet<QString> compared;
    qsizetype count = 0;
    for (const QJsonObject& r : refs) {
        const QString subject = r["subject"].toString();
        // The readers write items with no subject that the export skips, so these are left out of
        // the comparison.
        if (subject.isEmpty())
            continue; // the readers also write items that name nothing, which the export skips
        const QJsonObject* match = nullptr;
        // The last exported message with the matching subject is taken when several share one.
        for (const QJsonObject& m : mine)
            if (WithoutKindWord(m["subject"].toString()) == subject)
                match = &m;
        // readpst names a card by its file-as name, not the subject the item carries.
        if (!match && r["source"] == QLatin1String("readpst"))
            continue;
        EXPECT_TRUE(match) << r["source"].toString().toStdString() << " item not exported: " << subject.toStdString();
        if (!match)
            continue;
        ExpectItemMatches(r, *match);
        compared.insert((*match)["path"].toString());
        ++count;
    }
    // Every exported message must have been matched by at least one reference item, whatever its
    // kind.
    for (const QJsonObject& m : mine)
        EXPECT_TRUE(compared.contains(m["path"].toString()))
            << "no reader gives " << m["subject"].toString().toStdString();
    return count;
}

TEST(ExportRealStores, MatchWhatPffexportAndReadpstRead)
{
    // The real store fixtures and both reader programs must be present; otherwise the test stops
    // or is skipped.
    REQUIRE_SHARED_FIXTURES();
    if (QStandardPaths::findExecutable(QStringLiteral("readpst")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pffexport")).isEmpty())
        GTEST_SKIP() << "readpst or pffexport is not installed";
    const QDir pst(testsupport::FixturesDir() + QStringLiteral("/pst"));
    qsizetype compared = 0;
    for (const QFileInfo& store : pst.entryInfoList({QStringLiteral("*.pst"), QStringLiteral("*.ost")}, QDir::Files)) {
        SCOPED_TRACE(store.fileName().toStdString());
        compared += ExpectExportMatchesReferences(store.filePath());
    }
    // At least one item of the real stores must have been compared, so an empty fixture folder
    // does not pass silently.
    EXPECT_GT(compared, 0);
}

// The same comparison on built stores, in both layouts and all three encodings.
TEST(ExportBuiltStores, MatchWhatPffexportAndReadpstRead)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readpst")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pffexport")).isEmpty())
        GTEST_SKIP() << "readpst or pffexport is not installed";
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        for (const EStoreEncoding encoding : {EStoreEncoding::None, EStoreEncoding::Permutative, EStoreEncoding::Cyclic}) {
            // The trace value joins layout and encoding as tens and units to name each of the six
            // stores.
            SCOPED_TRACE(int(layout) * 10 + int(encoding));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("built.pst"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(BuiltStore(layout, encoding));
            file.close();
            EXPECT_GT(ExpectExportMatchesReferences(path), 0);
        }
    }
}

namespace {

struct BlockEntry {
    // One block index entry: its id, its offset in the file, and its size.
    quint64 bid, offset, size;
};

// Every block the store's block index lists, read straight from its pages.
template <typename L>
void CollectBlocks(const QByteArray& file, quint64 page, QList<BlockEntry>& out, QList<quint64>* leaves)
{
    const auto* p = reinterpret_cast<const quint8*>(file.constData()) + page;
    // Entry count and size are single bytes within the page, read at the layout's offsets.
    const int cEnt = p[L::kCEnt], cbEnt = p[L::kCbEnt];
    for (int i = 0; i < cEnt; ++i) {
        const quint8* e = p + i * cbEnt;
        if (p[L::kCLevel] > 0)
            CollectBlocks<L>(file, L::BtIb(e), out, leaves);
        else
            out.append({L::BbtBid(e), L::BbtIb(e), L::BbtCb(e)});
    }
    // Leaf offsets are collected only when asked, for StoreBlocks to empty them.
    if (p[L::kCLevel] == 0 && leaves)
        leaves->append(page);
}

// The blocks of a store, and the same store with its block index emptied (every leaf holds nothing).
QList<BlockEntry> StoreBlocks(const QByteArray& file, QByteArray* withoutIndex)
{
    // The layout is chosen from the 16-bit field at offset 10: below 23 the ANSI layout is walked,
    // otherwise the Unicode one.
    const bool ansi = store::ReadU16(reinterpret_cast<const quint8*>(file.constData()) + 10) < 23;
    const auto* h = reinterpret_cast<const quint8*>(file.constData());
    QList<BlockEntry> blocks;
    QList<quint64> leaves;
    if (ansi)
        CollectBlocks<store::Ansi32>(file, store::ReadU32(h + store::Ansi32::kBbtRootIb), blocks, &leaves);
    else
        CollectBlocks<store::Unicode64>(file, store::ReadU64(h + store::Unicode64::kBbtRootIb), blocks, &leaves);
    if (withoutIndex) {
        *withoutIndex = file;
        for (quint64 leaf : leaves)
            (*withoutIndex)[qsizetype(leaf) + (ansi ? store::Ansi32::kCEnt : store::Unicode64::kCEnt)] = 0;
    }
    return blocks;
}

QByteArray Records(const QList<quint64>& values, int size)
{
    QByteArray out;
    // Appends the first size bytes of each 64-bit value as it lies in memory, so the low bytes on
    // a little-endian host.
    for (quint64 v : values)
        out.append(reinterpret_cast<const char*>(&v), size);
    return out;
}

} // namespace

// In recovery mode a folder's messages come from the recovery tables (those whose parent is the
// folder, in table order), and every block, of messages, subnodes, data trees and attachments
// alike, comes from the block tables: a store whose block index holds nothing exports whole.
TEST_F(ExportTest, RecoveryTablesGiveTheMessagesAndTheirBlocks)
{
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        SCOPED_TRACE(int(layout));
        CStoreBuilder b;
        SFolder& f = b.Top().AddFolder(QStringLiteral("F"));
        SMessage& one = Mail(f, QStringLiteral("one"));
        // The 46-character line repeated 800 times makes a body of about 36,800 characters. With
        // the 20,000-byte attachment, the message needs several blocks and data trees.
        one.body = QStringLiteral("A long body line that needs several blocks.\r\n").repeated(800);
        one.attachments.append({QStringLiteral("a.bin"), QByteArray(20000, 'a'), QString(), QString(), nullptr});
        SMessage& two = Mail(f, QStringLiteral("two"));
        two.html = QStringLiteral("<html><body>second</body></html>");
        auto inner = std::make_shared<SMessage>();
        inner->subject = QStringLiteral("Inner");
        inner->body = QStringLiteral("inner body");
        two.attachments.append({QStringLiteral("inner"), QByteArray(), QString(), QString(), inner});
        const QByteArray pristine = b.Build(layout, EStoreEncoding::Cyclic);
        QByteArray withoutIndex;
        // The blocks are read from the intact store's index before it is emptied, so the recovery
        // tables can list every one of them.
        const QList<BlockEntry> blocks = StoreBlocks(pristine, &withoutIndex);

        // The whole store, read through its index.
        CStoreExporter reference;
        reference.SetWorkFolder(work.path() + QStringLiteral("/ref/"));
        ASSERT_EQ(reference.OpenStoreMemory(pristine), store::StoreError::None);
        quint32 folderNid = 0;
        for (const store::StoreFolder& sf : reference.StoreFolders())
            if (sf.name == QLatin1String("F"))
                folderNid = sf.nid;
        reference.SetFolderChecked(folderNid, true);
        QList<std::array<quint64, 3>> found;
        // The handler records each message the walk finds as node id, data block and subnode
        // block. These are the values fed to the recovery tables below.
        reference.SetMessageHandler([&](quint64 bidData, quint64 nid, quint64 bidSub, int) { found.append({nid, bidData, bidSub}); });
        qint64 a = 0, c = 0;
        reference.WalkNodeTree(qint64(reference.NodeIndexRoot()), folderNid, false, a, c);
        reference.SetMessageHandler(nullptr);
        ASSERT_EQ(found.size(), 2);
        QTemporaryDir refOut;
        ASSERT_EQ(reference.Export(0, 0, 1, refOut.path(), 0, 0, QString()), ExportResult::Done);

        // Without its index the store's folders are still listed, but nothing in them can be read:
        // the export fails and counts each message it finds as lost...
        CStoreExporter broken;
        broken.SetWorkFolder(work.path() + QStringLiteral("/broken/"));
        ASSERT_EQ(broken.OpenStoreMemory(withoutIndex), store::StoreError::None);
        for (const store::StoreFolder& sf : broken.StoreFolders())
            broken.SetFolderChecked(sf.nid, true);
        EXPECT_EQ(broken.Export(0, 0, 1, Dest(), 0, 0, QString()), ExportResult::Failed);
        EXPECT_EQ(broken.LastExportSummary().written, 0);
        // Both messages are found but none can be read, so both are lost.
        EXPECT_EQ(broken.LastExportSummary().Lost(), 2);
        EXPECT_FALSE(broken.LastExportSummary().failure.isEmpty());

        // ...but the recovery tables hold every block: the second message first, and a record of
        // another folder between the two.
        QList<quint64> nids, datas, subs, parents, lost;
        const auto add = [&](const std::array<quint64, 3>& m, quint64 parent) {
            nids << m[0];
            datas << m[1];
            subs << m[2];
            parents << parent;
            lost << 1;
        };
        // Order decides the export order: "two" first, then a record of "one" under another
        // folder's id, then "one" under F. Only records whose parent is F are expected to be
        // exported.
        add(found[1], folderNid);
        add(found[0], folderNid + 32);
        add(found[0], folderNid);
        QList<quint64> bids, offsets, sizes;
        for (const BlockEntry& e : blocks) {
            bids << e.bid;
            offsets << e.offset;
            sizes << e.size;
        }
        CRecoveryTables& t = exporter.RecoveryTables();
        // No file here: every record lies in the in-memory tail, 8 bytes each. The lost flags use
        // 4-byte records.
        ASSERT_TRUE(t.Stream(CRecoveryTables::MessageNid).Attach(nullptr, 8, 8, Records(nids, 8)));
        ASSERT_TRUE(t.Stream(CRecoveryTables::MessageBidData).Attach(nullptr, 8, 8, Records(datas, 8)));
        ASSERT_TRUE(t.Stream(CRecoveryTables::MessageBidSub).Attach(nullptr, 8, 8, Records(subs, 8)));
        ASSERT_TRUE(t.Stream(CRecoveryTables::MessageParent).Attach(nullptr, 8, 8, Records(parents, 8)));
        ASSERT_TRUE(t.Stream(CRecoveryTables::MessageLost).Attach(nullptr, 4, 4, Records(lost, 4)));
        // Whole chunks of three records in a "file", the rest in the tail.
        QBuffer bidFile, offsetFile, sizeFile;
        // Whole groups of three 8-byte records go in the file part, the remainder in the tail.
        // With 10 blocks, for example, 9 records (72 bytes) are in the file and one is in the
        // tail.
        const qsizetype inFile = (blocks.size() / 3) * 3 * 8;
        for (auto [buffer, values] : {std::pair{&bidFile, &bids}, std::pair{&offsetFile, &offsets}, std::pair{&sizeFile, &sizes}}) {
            buffer->setData(Records(*values, 8).left(inFile));
            buffer->open(QIODevice::ReadOnly);
        }
        // Chunks of 24 bytes, three records, are read from the file buffer, and the tail holds
        // what is left.
        ASSERT_TRUE(t.Stream(CRecoveryTables::BlockBid).Attach(&bidFile, 24, 8, Records(bids, 8).mid(inFile)));
        ASSERT_TRUE(t.Stream(CRecoveryTables::BlockOffset).Attach(&offsetFile, 24, 8, Records(offsets, 8).mid(inFile)));
        ASSERT_TRUE(t.Stream(CRecoveryTables::BlockSize).Attach(&sizeFile, 24, 8, Records(sizes, 8).mid(inFile)));
        // Recovery mode is set before the store without an index is opened, so the messages and
        // blocks come from the tables just attached.
        exporter.SetRecoveryMode(true);
        ASSERT_EQ(exporter.OpenStoreMemory(withoutIndex), store::StoreError::None);
        for (const store::StoreFolder& sf : exporter.StoreFolders())
            exporter.SetFolderChecked(sf.nid, sf.nid == folderNid);
        status.subjects.clear();
        QTemporaryDir out;
        ASSERT_EQ(exporter.Export(0, 0, 1, out.path(), 0, 0, QString()), ExportResult::Done);
        EXPECT_EQ(exporter.LastExportSummary().written, 2);
        // The subjects appear in table order, "two" before "one", and the record under another
        // folder is not exported.
        EXPECT_EQ(status.subjects, (QStringList{QStringLiteral("two"), QStringLiteral("one")}));
        const QMap<QString, QString> recovered = ExportedBySubject(out.path());
        const QMap<QString, QString> whole = ExportedBySubject(refOut.path());
        ASSERT_EQ(whole.size(), 2);
        EXPECT_EQ(recovered.keys(), whole.keys());
        // Each recovered message must match the one read through the intact index, field for
        // field, in its summary.
        for (const QString& subject : whole.keys())
            EXPECT_EQ(recovered.value(subject).toStdString(), whole.value(subject).toStdString());
        // Recovery mode is turned off and the store closed before the next layout attaches new
        // tables.
        exporter.SetRecoveryMode(false);
        exporter.CloseStore();
    }
}
