#include "support/EngineComparison.h"

#include "export/StoreExporter.h"
#include "support/MessageSummaries.h"
#include "support/MsgReaders.h"
#include "support/StoreWriterTools.h"

#include <utility>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::PythonSummaries;

namespace enginetest {
namespace {

// The EML road writes an item's subject behind its kind word ("TASK:Do it").
bool SameSubject(const QString& emlRoad, const QString& store)
{
    if (emlRoad == store)
        return true;
    for (const char* kind : {"JOURNAL:", "TASK:", "CALENDER:", "CONTACT:"})
        if (emlRoad == QLatin1String(kind) + store)
            return true;
    return false;
}

QStringList List(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out.append(e.toString());
    out.sort();
    return out;
}

std::string Strings(const QJsonValue& v)
{
    return List(v).join(QLatin1Char('|')).toStdString();
}

QString Simple(const QString& text)
{
    return text.simplified();
}

// msgconvert writes a body outside Latin-1 as its UTF-8 bytes read once more as Latin-1.
QString Unmangled(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return text;
    const QByteArray bytes = text.toLatin1();
    const QString again = QString::fromUtf8(bytes);
    return again.toUtf8() == bytes ? again : text;
}

// A recipient header that names no address yet holds a comma or a semicolon (a garbled header, a
// reader's list of display names, or names without addresses) is split differently by every
// parser: such a field is not compared.
bool Ambiguous(const QJsonObject& m, const char* field)
{
    const QString raw = m[QLatin1String("raw_") + QLatin1String(field)].toString();
    const QString text = raw.isEmpty() ? m[QLatin1String(field)].toString() : raw;
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char(';')))
        return false;
    for (const QJsonValue& a : m[QLatin1String(field) + QLatin1String("_addresses")].toArray())
        if (!a.toString().contains(QLatin1Char('@')))
            return true;
    return false;
}

// The lower-cased names of a header's recipients named without an address (groups without members).
QStringList NamesWithoutAddress(const QJsonObject& m, const char* field)
{
    QStringList names;
    for (const QJsonValue& e : m[QLatin1String(field) + QLatin1String("_entries")].toArray())
        if (e.toArray().at(1).toString().isEmpty())
            names.append(e.toArray().at(0).toString().toLower());
    names.sort();
    return names;
}

// An item's EML file carries its fields after its own body: inside the closing tags of an HTML body.
bool CarriesItemBody(const QString& emlRoad, const QString& body)
{
    if (emlRoad.startsWith(body))
        return true;
    static const QRegularExpression closing(QStringLiteral("(</body>\\s*)?(</html>\\s*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString open = body;
    open.remove(closing);
    return open.size() < body.size() && emlRoad.startsWith(open.trimmed());
}

const QJsonObject* Find(const QList<QJsonObject>& all, const QString& subject)
{
    for (const QJsonObject& o : all)
        if (SameSubject(o["subject"].toString(), subject))
            return &o;
    return nullptr;
}

// A reader's subject as the EML road has it: a reader that writes a stored subject into its header
// as it is (encoded-word look and all) gives it undecoded.
QString ReadersSubject(const QList<QJsonObject>& eml, const QJsonObject& theirs)
{
    const QString subject = theirs["subject"].toString();
    return Find(eml, subject) ? subject : theirs["raw_subject"].toString();
}

void ExportEmlRoad(const QString& sourceStore, const QString& folder)
{
    QDir().mkpath(folder);
    QTemporaryDir work;
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    exporter.SetSourceStorePath(sourceStore);
    EXPECT_EQ(exporter.OpenStore(sourceStore), store::StoreError::None);
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    EXPECT_EQ(exporter.Export(0, 0, 0, folder, 0, 0, QString()), ExportResult::Done);
}

// readpst's messages as files, attachments inline, bodies in UTF-8. Without its parallel jobs:
// with them, readpst was seen to leave out a message under load (its count varies from run to
// run, as its own issue tracker records).
void RunReadpst(const QString& pst, const QString& folder)
{
    QProcess readpst;
    readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-8"),
                                              QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("-o"), folder,
                                              pst});
    EXPECT_TRUE(readpst.waitForFinished(300000));
    EXPECT_EQ(readpst.exitCode(), 0) << readpst.readAllStandardError().toStdString();
}

struct PffMessage {
    QString subject;
    QByteArray text;       // Message.txt, else Message.html
    QStringList digests;   // every attachment at every depth
    QStringList to, cc, bcc; // recipients' addresses, lower-case
};

struct PffExport {
    QList<PffMessage> messages;
    int skipped = 0; // items of a class pffexport does not export
};

PffExport Pffexport(const QString& pst, const QString& folder)
{
    const storewritertest::SReaderOutput out = storewritertest::RunPffexport(pst, folder);
    EXPECT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();
    PffExport result;
    result.skipped = int(out.log.count(QLatin1String("Skipped item")));
    // Each top-level message is a folder holding OutlookHeaders.txt that no "Attachments" folder holds.
    QList<PffMessage>& messages = result.messages;
    for (auto it = out.files.constBegin(); it != out.files.constEnd(); ++it) {
        const QString& path = it.key();
        bool item = false;
        for (const char* name : {"/OutlookHeaders.txt", "/Contact.txt", "/Task.txt", "/Appointment.txt", "/Activity.txt",
                                 "/DistributionList.txt"})
            item = item || path.endsWith(QLatin1String(name));
        if (!item || path.contains(QLatin1String("/Attachments/")))
            continue;
        const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        PffMessage m;
        for (const QString& line : QString::fromUtf8(it.value()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Subject:")))
                m.subject = line.mid(8).trimmed();
        m.text = out.files.value(dir + QStringLiteral("Message.txt"));
        if (m.text.isEmpty())
            m.text = out.files.value(dir + QStringLiteral("Message.html"));
        for (auto f = out.files.constBegin(); f != out.files.constEnd(); ++f) {
            const QString name = f.key();
            if (!name.startsWith(dir + QStringLiteral("Attachments/")))
                continue;
            const QString parent = name.section(QLatin1Char('/'), -2, -2);
            if (parent == QLatin1String("Attachments"))
                m.digests.append(QString::fromLatin1(QCryptographicHash::hash(f.value(), QCryptographicHash::Sha1).toHex()));
        }
        m.digests.sort();
        // Recipients.txt: one block per recipient, its address and its type.
        QString address;
        for (const QString& line : QString::fromUtf8(out.files.value(dir + QStringLiteral("Recipients.txt"))).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Email address:"))) {
                address = line.mid(14).trimmed().toLower();
            } else if (line.startsWith(QLatin1String("Recipient type:"))) {
                const QString type = line.mid(15).trimmed();
                if (type == QLatin1String("To"))
                    m.to.append(address);
                else if (type == QLatin1String("CC"))
                    m.cc.append(address);
                else if (type == QLatin1String("BCC"))
                    m.bcc.append(address);
            }
        }
        m.to.sort();
        m.cc.sort();
        m.bcc.sort();
        messages.append(m);
    }
    return result;
}

// Every message a reader gives is one of the EML road's, field for field; returns how many.
int ExpectSummariesAmongEmlRoad(const QList<QJsonObject>& theirs, const QList<QJsonObject>& eml, bool unmangle = false)
{
    int compared = 0;
    for (const QJsonObject& r : theirs) {
        const QString subject = ReadersSubject(eml, r);
        const QJsonObject* m = Find(eml, subject);
        if (!m) {
            ADD_FAILURE() << "a reader gives a message the EML road has not: " << r["subject"].toString().toStdString();
            continue;
        }
        SCOPED_TRACE(subject.toStdString());
        ++compared;
        // A sender named without an address goes out as a group without members: a reader may
        // give that name where the address would stand (msgconvert writes the bare name).
        const QStringList fromNames = NamesWithoutAddress(*m, "from");
        if (fromNames.isEmpty() || List(r["from_addresses"]) != fromNames) {
            EXPECT_EQ(Strings(r["from_addresses"]), Strings((*m)["from_addresses"]));
        }
        // Without transport headers a reader may name recipients by their display names only.
        for (const char* field : {"to", "cc"}) {
            if (Ambiguous(*m, field) || Ambiguous(r, field))
                continue;
            const QString key = QLatin1String(field) + QLatin1String("_addresses");
            const QStringList mine = List(m->value(key));
            for (const QJsonValue& a : r[key].toArray())
                EXPECT_TRUE(mine.contains(a.toString()) || (*m)[QLatin1String(field)].toString().toLower().contains(a.toString()))
                    << field << ": " << a.toString().toStdString();
            const qsizetype theirs = r[key].toArray().size();
            const qsizetype names = NamesWithoutAddress(*m, field).size();
            EXPECT_TRUE(theirs == mine.size() || theirs == mine.size() + names)
                << field << ": " << theirs << " against " << mine.size() << " and " << names << " named without an address";
        }
        // An item's EML file is dated by its delivery time; the reader gives the item's submit time.
        if (!(*m)["timestamp"].isNull() && (*m)["subject"].toString() == subject) {
            EXPECT_EQ(r["timestamp"].toInteger(), (*m)["timestamp"].toInteger());
        }
        EXPECT_EQ(Strings(r["all_files"]), Strings((*m)["all_files"]));
        EXPECT_EQ(Strings(r["attached_subjects"]), Strings((*m)["attached_subjects"]));
        const QString mine = Simple((*m)["top_text"].toString());
        const QString text = Simple(unmangle ? Unmangled(r["top_text"].toString()) : r["top_text"].toString());
        // An item's EML file carries its fields after its own body.
        if ((*m)["subject"].toString() == subject)
            EXPECT_EQ(text, mine);
        else
            EXPECT_TRUE(CarriesItemBody(mine, text)) << text.toStdString() << " | " << mine.toStdString();
    }
    return compared;
}

} // namespace

bool HaveStoreReaders()
{
    return !storewritertest::FindTool(QStringLiteral("readpst")).isEmpty()
           && !storewritertest::FindTool(QStringLiteral("pffexport")).isEmpty();
}

int ExpectPstsMatchEmlRoad(const QString& sourceStore, const QStringList& pstPaths)
{
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("ENGINE_KEEP"));
    const QString emlFolder = dir.filePath(QStringLiteral("eml"));
    ExportEmlRoad(sourceStore, emlFolder);
    QStringList readpstFolders;
    QList<PffMessage> pff;
    int skipped = 0;
    int n = 0;
    for (const QString& pst : pstPaths) {
        const QString readpstFolder = dir.filePath(QStringLiteral("readpst%1").arg(n));
        QDir().mkpath(readpstFolder);
        RunReadpst(pst, readpstFolder);
        readpstFolders << readpstFolder;
        const QString pffFolder = dir.filePath(QStringLiteral("pff%1").arg(n));
        QDir().mkpath(pffFolder);
        const PffExport exported = Pffexport(pst, pffFolder);
        pff += exported.messages;
        skipped += exported.skipped;
        ++n;
    }
    // One reading of all the message files (the interpreter is slow to start).
    QList<QJsonObject> eml, theirs;
    for (const QJsonObject& o : PythonSummaries(QStringLiteral("[0-9]+\\.eml"), QStringList{emlFolder} + readpstFolders))
        (o["path"].toString().startsWith(emlFolder + QLatin1Char('/')) ? eml : theirs).append(o);

    int compared = ExpectSummariesAmongEmlRoad(theirs, eml);

    // pffexport: every message of the EML road is there, with its recipients, text and attachment
    // bytes, but for those of a class it skips.
    int missing = 0;
    for (const QJsonObject& m : eml) {
        const QString subject = m["subject"].toString();
        SCOPED_TRACE(subject.toStdString());
        // pffexport drops a first letter whose low byte is below 0x20, taking it for a prefix mark.
        QString pffSubject = subject;
        if (!subject.isEmpty() && (subject.at(0).unicode() & 0xFF) < 0x20)
            pffSubject.remove(0, 1);
        const PffMessage* found = nullptr;
        for (const PffMessage& p : pff)
            if (SameSubject(subject, p.subject) || SameSubject(pffSubject, p.subject))
                found = &p;
        if (!found) {
            ++missing;
            continue;
        }
        // A recipient named without an address is listed with an empty address.
        for (const auto& [field, listed] :
             {std::pair{"to", &found->to}, std::pair{"cc", &found->cc}, std::pair{"bcc", &found->bcc}}) {
            if (Ambiguous(m, field))
                continue;
            QStringList expected = List(m[QLatin1String(field) + QLatin1String("_addresses")]);
            for (qsizetype i = NamesWithoutAddress(m, field).size(); i > 0; --i)
                expected.append(QString());
            expected.sort();
            EXPECT_EQ(listed->join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString()) << field;
        }
        const QString body = Simple(QString::fromUtf8(found->text));
        const QString mine = Simple(m["top_text"].toString());
        if (found->subject == subject || found->subject == pffSubject)
            EXPECT_EQ(body, mine);
        else
            EXPECT_TRUE(CarriesItemBody(mine, body)) << body.toStdString() << " | " << mine.toStdString();
        EXPECT_EQ(found->digests.join(QLatin1Char('|')).toStdString(), Strings(m["all_files"]));
    }
    EXPECT_EQ(missing, skipped) << "messages pffexport lacks without having skipped them";
    EXPECT_EQ(pff.size() + skipped, eml.size());
    return compared;
}

int ExpectMsgsMatchEmlRoad(const QString& sourceStore, const QString& msgFolder)
{
    QTemporaryDir dir;
    const QString emlFolder = dir.filePath(QStringLiteral("eml"));
    ExportEmlRoad(sourceStore, emlFolder);
    // msgconvert turns each item file back into an internet message, in a folder of its own.
    const QString converted = dir.filePath(QStringLiteral("msgconvert"));
    // olefile's strict reading, where the system has it, must accept each file as a message.
    const bool olefile = !testsupport::OlefilePython().isEmpty();
    int n = 0;
    QDirIterator it(msgFolder, {QStringLiteral("*.msg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString msg = it.next();
        if (olefile) {
            const testsupport::SOleFile ole = testsupport::ReadOleFile(msg);
            EXPECT_TRUE(ole.ok) << msg.toStdString() << ": " << ole.log.toStdString();
            EXPECT_EQ(ole.rootClassId, QStringLiteral("00020D0B-0000-0000-C000-000000000046")) << msg.toStdString();
        }
        QString log;
        const QByteArray bytes = testsupport::MsgconvertToEml(msg, &log);
        EXPECT_FALSE(bytes.isEmpty()) << msg.toStdString() << ": " << log.toStdString();
        const QString folder = converted + QStringLiteral("/%1").arg(++n);
        QDir().mkpath(folder);
        QFile out(folder + QStringLiteral("/1.eml"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    QList<QJsonObject> eml, theirs;
    for (const QJsonObject& o : PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {emlFolder, converted}))
        (o["path"].toString().startsWith(emlFolder + QLatin1Char('/')) ? eml : theirs).append(o);
    EXPECT_EQ(n, eml.size()) << "one item file for every message of the EML road";
    return ExpectSummariesAmongEmlRoad(theirs, eml, true);
}

} // namespace enginetest
