// What a store message's fields become on every road, as independent readers see them: an HTML body
// stored as bytes in its code page, recipients from the recipient table or else the display texts,
// and a subject that only looks encoded.
#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "mail/MessageReading.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "support/AddressEntries.h"
#include "support/EngineComparison.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/MessageSummaries.h"
#include "support/MsgReaders.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedMaildir.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedTempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace storewriter;
using enginetest::Mail;
using testsupport::PythonSummaries;

namespace {

const QString kUtf8Text = QStringLiteral("Gr\u00fc\u00dfe \u2013 \u65e5\u672c \u0416");
const QString kCp1252Text = QStringLiteral("Caf\u00e9 na\u00efve \u2013 \u20ac5 \u201cquoted\u201d");
const QString kLiteralSubject = QStringLiteral("Subject with =?utf-8?q?encoded?= look");
const QString kTaskSubject = QStringLiteral("Task =?utf-8?b?QQ==?= due");
const QString kLongLiteralSubject =
    QStringLiteral("Gr\u00fc\u00dfe =?iso-8859-1?q?caf=e9?= and a line long enough to need several words =?x?b?QQ==?=");

QString Html(const QString& text)
{
    return QStringLiteral("<html><body><p>") + text + QStringLiteral("</p></body></html>");
}

// One message for each case, in a store of the given layout.
QByteArray FieldsStore(EStoreLayout layout = EStoreLayout::Unicode64)
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    // The builder stores an HTML body as UTF-8 bytes with the code page 65001.
    SMessage& utf8 = Mail(inbox, QStringLiteral("Html utf-8"));
    // The builder stores this body itself, and the same Html() text is what the reader must get
    // back, so any change of characters on the way fails the test.
    utf8.html = Html(kUtf8Text);
    SMessage& cp1252 = Mail(inbox, QStringLiteral("Html 1252"));
    // The HTML body is given as raw windows-1252 bytes, and 1252 is stored beside it as its code
    // page. The reader only gets kCp1252Text back if the exporter decodes the bytes with that page
    // and not as UTF-8.
    cp1252.props.append({0x1013, SValue::Binary(QStringEncoder("windows-1252").encode(Html(kCp1252Text)))});
    cp1252.props.append({0x3FDE, SValue::Int32(1252)});

    // A sent item: no header block, its recipients in its recipient table.
    SMessage& sent = Mail(inbox, QStringLiteral("Sent item"));
    sent.body = QStringLiteral("sent body");
    // The third value is the recipient kind. The expectations read 1 back as To, 2 as Cc and 3 as
    // Bcc. The second name holds a comma and quotes, so it has to survive address quoting as one
    // entry.
    sent.recipients = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org"), 1},
                       {QStringLiteral("Doe, John \"JD\""), QStringLiteral("john@example.org"), 1},
                       {QStringLiteral("Carol Copy"), QStringLiteral("carol@example.org"), 2},
                       {QStringLiteral("Dave Blind"), QStringLiteral("dave@example.org"), 3},
                       {QStringLiteral("Erin Blind"), QStringLiteral("erin@example.org"), 3}};
    // A draft without recipient rows: the display texts name its recipients.
    SMessage& draft = Mail(inbox, QStringLiteral("Draft"));
    draft.body = QStringLiteral("draft body");
    // Clearing leaves no recipient rows, so the three display strings below are the only source of
    // names.
    draft.recipients.clear();
    // The expectations read these strings back as To (split at the semicolon into Bob and Carl),
    // Cc and Bcc, each without an address.
    draft.props = {{0x0E04, SValue::String(QStringLiteral("Bob; Carl"))},
                   {0x0E03, SValue::String(QStringLiteral("Dora"))},
                   {0x0E02, SValue::String(QStringLiteral("Eve"))}};
    // A received message whose header block names its own recipients.
    SMessage& received = Mail(inbox, QStringLiteral("Received"));
    received.body = QStringLiteral("received body");
    received.recipients = {{QStringLiteral("Bob"), QStringLiteral("bob@example.org"), 1},
                           {QStringLiteral("Carol Copy"), QStringLiteral("carol@example.org"), 2}};
    // The header block names Zed and Yan while the table holds Bob and Carol. The expectations for
    // this message show that the header block wins and that no Bcc appears.
    received.transportHeaders = QStringLiteral(
        "From: Ann Sender <ann@example.org>\r\nTo: Zed <zed@example.org>\r\nCc: Yan <yan@example.org>\r\n"
        "Subject: Received\r\nDate: Tue, 07 Jun 2022 08:09:10 +0000\r\nMessage-ID: <r1@example.org>\r\n\r\n");

    // Mail returns the new message, so its body is set in the same statement. This subject
    // contains text shaped like an encoded word that must come back literally.
    Mail(inbox, kLiteralSubject).body = QStringLiteral("literal subject");
    Mail(inbox, kLongLiteralSubject).body = QStringLiteral("long literal subject");
    // An item's subject is written again behind its kind word.
    SMessage& task = Mail(b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")), kTaskSubject);
    task.messageClass = QStringLiteral("IPM.Task");
    task.body = QStringLiteral("task body");
    return b.Build(layout, EStoreEncoding::Permutative);
}

using testsupport::AddressEntries;
constexpr auto Show = testsupport::ShowAddressEntries;

// Reads the JSON array under key and turns it into address entries, so they can be compared
// through Show.
AddressEntries EntriesOf(const QJsonObject& summary, const char* key)
{
    return testsupport::JsonAddressEntries(summary[QLatin1String(key)].toArray());
}

// If two summaries share a subject, the later one replaces the earlier. The size check of 8 in
// ExpectComposedFields therefore also catches a collision.
QMap<QString, QJsonObject> BySubject(const QList<QJsonObject>& summaries)
{
    QMap<QString, QJsonObject> out;
    for (const QJsonObject& s : summaries)
        out.insert(s["subject"].toString(), s);
    return out;
}

// What Python's email package reads from the messages of one road.
void ExpectComposedFields(const QMap<QString, QJsonObject>& bySubject)
{
    // The store holds eight messages with distinct subjects. On a mismatch the subjects found are
    // printed, joined by " | ".
    EXPECT_EQ(bySubject.size(), 8) << QStringList(bySubject.keys()).join(QLatin1String(" | ")).toStdString();
    for (const QJsonObject& s : bySubject) {
        // Python's email package must record no parse defects for any file. The file's path is
        // printed on failure.
        EXPECT_EQ(s["defects"].toInt(), 0) << s["path"].toString().toStdString();
        // The viewer's own reading gives the same subject.
        EmlSummary mine;
        // The viewer's own EML reading must agree with Python on every subject, including the ones
        // that only look encoded.
        ReadEmlSummary(s["path"].toString(), mine);
        EXPECT_EQ(mine.Subject.toStdString(), s["subject"].toString().toStdString());
    }

    // The text is trimmed because a body part may end with line breaks that the stored HTML does
    // not have.
    EXPECT_EQ(bySubject["Html utf-8"]["text"].toString().trimmed().toStdString(), Html(kUtf8Text).toStdString());
    EXPECT_EQ(bySubject["Html 1252"]["text"].toString().trimmed().toStdString(), Html(kCp1252Text).toStdString());

    const QJsonObject sent = bySubject["Sent item"];
    // Entries are compared as Show text, so a failing check prints readable names and addresses on
    // both sides.
    EXPECT_EQ(Show(EntriesOf(sent, "to_entries")),
              Show({{QStringLiteral("Bob"), QStringLiteral("bob@example.org")},
                    {QStringLiteral("Doe, John \"JD\""), QStringLiteral("john@example.org")}}));
    EXPECT_EQ(Show(EntriesOf(sent, "cc_entries")), Show({{QStringLiteral("Carol Copy"), QStringLiteral("carol@example.org")}}));
    EXPECT_EQ(Show(EntriesOf(sent, "bcc_entries")),
              Show({{QStringLiteral("Dave Blind"), QStringLiteral("dave@example.org")},
                    {QStringLiteral("Erin Blind"), QStringLiteral("erin@example.org")}}));

    const QJsonObject draft = bySubject["Draft"];
    // An empty QString stands for a recipient known only by name.
    EXPECT_EQ(Show(EntriesOf(draft, "to_entries")), Show({{QStringLiteral("Bob"), QString()}, {QStringLiteral("Carl"), QString()}}));
    EXPECT_EQ(Show(EntriesOf(draft, "cc_entries")), Show({{QStringLiteral("Dora"), QString()}}));
    EXPECT_EQ(Show(EntriesOf(draft, "bcc_entries")), Show({{QStringLiteral("Eve"), QString()}}));

    const QJsonObject received = bySubject["Received"];
    EXPECT_EQ(Show(EntriesOf(received, "to_entries")), Show({{QStringLiteral("Zed"), QStringLiteral("zed@example.org")}}));
    EXPECT_EQ(Show(EntriesOf(received, "cc_entries")), Show({{QStringLiteral("Yan"), QStringLiteral("yan@example.org")}}));
    EXPECT_EQ(Show(EntriesOf(received, "bcc_entries")), Show({}));

    EXPECT_TRUE(bySubject.contains(kLiteralSubject));
    EXPECT_EQ(bySubject[kLiteralSubject]["text"].toString().trimmed().toStdString(), "literal subject");
    EXPECT_TRUE(bySubject.contains(kLongLiteralSubject));
    EXPECT_EQ(bySubject[kLongLiteralSubject]["text"].toString().trimmed().toStdString(), "long literal subject");
    // The task's subject is only found with the "TASK:" prefix in front of it, and the
    // encoded-looking part stays literal.
    EXPECT_TRUE(bySubject.contains(QStringLiteral("TASK:") + kTaskSubject));
}

class ComposedFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both temporary directories must exist before any path is taken from them.
        ASSERT_TRUE(work.isValid() && dir.isValid());
        // The work folder is passed with a trailing slash.
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        // Scripted boxes replace the real ones for the whole test. The previous ones are kept so
        // that TearDown can put them back.
        previousBoxes = SetMessageBoxes(&boxes);
    }
    void TearDown() override { SetMessageBoxes(previousBoxes); }

    // The store as a file, for the roads that read it by its path.
    QString WriteStore(EStoreLayout layout = EStoreLayout::Unicode64)
    {
        // Every call writes to the same fields.pst and truncates it. The layout loop therefore
        // replaces the store rather than adding a second one.
        const QString path = dir.filePath(QStringLiteral("fields.pst"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(FieldsStore(layout));
        file.close();
        exporter.SetSourceStorePath(path);
        // The store is opened right after it is written, and all of its folders are checked, so an
        // export covers every message.
        EXPECT_EQ(exporter.OpenStore(path), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, true);
        return path;
    }

    QTemporaryDir work, dir;
    CStoreExporter exporter;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
};

} // namespace

TEST_F(ComposedFieldsTest, EmlFilesInBothLayouts)
{
    // Each layout gets a fresh store and output directory. SCOPED_TRACE tags failures with the
    // layout's number.
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        SCOPED_TRACE(int(layout));
        WriteStore(layout);
        QTemporaryDir out;
        ASSERT_EQ(exporter.Export(0, 0, 0, out.path(), 0, 0, QString()), ExportResult::Done)
            << exporter.LastExportSummary().failure.toStdString();
        // Only files whose names are all digits followed by .eml are summarised.
        ExpectComposedFields(BySubject(PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {out.path()})));
    }
}

TEST_F(ComposedFieldsTest, MaildirMessages)
{
    testsupport::ScopedMaildir maildir;
    WriteStore();
    // The call differs from the EML one only in its second argument and in having no output path.
    // The messages land under the scoped Maildir root, where the pattern below finds them.
    ASSERT_EQ(exporter.Export(0, 1, 0, QString(), 0, 0, QString()), ExportResult::Done)
        << exporter.LastExportSummary().failure.toStdString();
    ExpectComposedFields(BySubject(PythonSummaries(QStringLiteral("[0-9]+\\.M.*"), {maildir.Root()})));
}

// The engine reads the composed message: the PST and MSG files it writes hold the same fields.
TEST_F(ComposedFieldsTest, PstAndMsgFilesThroughTheEngine)
{
    // Without these external readers there is nothing to check the engine's output with, so the
    // test is skipped rather than failed.
    if (!enginetest::HaveStoreReaders())
        GTEST_SKIP() << "readpst or pffexport is not installed";
    testsupport::ScopedRuntimeDir runtime;
    testsupport::ScopedTempDir temp;
    const QString source = WriteStore();
    exporter.EngineLink().SetEngineFolder(testsupport::BinDir());
    exporter.EngineLink().SetLauncher(testsupport::PatientEngineStart());
    CCopyDataReceiver frame;
    QStringList files, names;
    // A UUID makes the receiver's name unique per run. Every report is handed to
    // ApplyEngineReport, which fills files and names, and the callback returns 1.
    ASSERT_TRUE(frame.Listen(QStringLiteral("frame ") + QUuid::createUuid().toString(),
                             [&](const QString&, quint32 id, const QByteArray& r) {
                                 ApplyEngineReport(id, r, &exporter, files, names);
                                 return 1u;
                             }));
    // The frame must be registered before either export starts, so that reports during the export
    // reach the frame.
    SetMainCopyDataReceiver(&frame);
    QTemporaryDir pstOut, msgOut;
    const ExportResult pst = exporter.Export(1, 1, 0, pstOut.path() + QLatin1Char('/'), 0, 0, QString());
    EXPECT_TRUE(testsupport::EngineEnded(exporter.EngineLink().WindowTitle()));
    // The MSG export runs only when msgconvert is installed. Otherwise its result is set to Done,
    // so that the assert below still passes.
    const ExportResult msg = testsupport::HaveMsgconvert()
                                 ? exporter.Export(1, 0, 0, msgOut.path() + QLatin1Char('/'), 0, 0, QString())
                                 : ExportResult::Done;
    EXPECT_TRUE(testsupport::EngineEnded(exporter.EngineLink().WindowTitle()));
    // The receiver is cleared before any ASSERT can return early. Otherwise it would be left
    // pointing at the local frame after the frame is destroyed.
    SetMainCopyDataReceiver(nullptr);
    ASSERT_EQ(pst, ExportResult::Done) << exporter.LastExportSummary().failure.toStdString();
    ASSERT_EQ(msg, ExportResult::Done) << exporter.LastExportSummary().failure.toStdString();
    // Exactly one PST file must be reported by the engine.
    ASSERT_EQ(files.size(), 1);

    // readpst and pffexport give every message with the EML road's subject, text and recipients.
    EXPECT_EQ(enginetest::ExpectPstsMatchEmlRoad(source, files), 7) << "readpst gives every mail as a message file";
    if (testsupport::HaveMsgconvert()) {
        // The MSG count is checked only when msgconvert exists, matching the export guard above.
        EXPECT_EQ(enginetest::ExpectMsgsMatchEmlRoad(source, msgOut.path()), 8);
    }
}
