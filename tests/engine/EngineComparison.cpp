/*
 * Exports a source store to EML files through CStoreExporter and summarises them with
 * PythonSummaries. It then compares the summaries with what readpst and pffexport make of the
 * given PST files. Every readpst message must match an EML message by subject, field for field.
 * Every EML message must appear in pffexport's output with the same text and sorted attachment
 * digests. HaveStoreReaders lets a caller check for both tools first. ExpectPstsMatchEmlRoad
 * returns how many readpst messages were compared.
 */
#include "EngineComparison.h"

#include "export/StoreExporter.h"
#include "support/MessageSummaries.h"
#include "support/StoreWriterTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::PythonSummaries;

namespace enginetest {
namespace {

// The EML road writes an item's subject behind its kind word ("TASK:Do it").
bool SameSubject(const QString& emlRoad, const QString& store)
{
    // Only the EML side may carry the kind word, so "TASK:Do it" matches "Do it" but not the other
    // way round.
    if (emlRoad == store)
        return true;
    for (const char* kind : {"JOURNAL:", "TASK:", "CALENDER:", "CONTACT:"})
        if (emlRoad == QLatin1String(kind) + store)
            return true;
    return false;
}

// Sorting makes address and file order irrelevant. Elements that are not strings become empty
// strings.
std::string Strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out.append(e.toString());
    out.sort();
    return out.join(QLatin1Char('|')).toStdString();
}

// simplified() trims the text and collapses every run of whitespace to one space, so differences
// in line breaks and indentation don't count.
QString Simple(const QString& text)
{
    return text.simplified();
}

// Returns the first match as a pointer into all, valid only while that list lives. Returns null
// when nothing matches.
const QJsonObject* Find(const QList<QJsonObject>& all, const QString& subject)
{
    for (const QJsonObject& o : all)
        if (SameSubject(o["subject"].toString(), subject))
            return &o;
    return nullptr;
}

QList<QJsonObject> EmlRoad(const QString& sourceStore, const QString& folder)
{
    // The work folder is removed when the function returns. The EML files go to folder, which the
    // caller owns.
    QTemporaryDir work;
    CStoreExporter exporter;
    exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
    exporter.SetSourceStorePath(sourceStore);
    EXPECT_EQ(exporter.OpenStore(sourceStore), store::StoreError::None);
    // Every folder of the store is checked, so the export covers the whole store.
    for (const store::StoreFolder& f : exporter.StoreFolders())
        exporter.SetFolderChecked(f.nid, true);
    EXPECT_EQ(exporter.Export(0, 0, 0, folder, 0, 0, QString()), ExportResult::Done);
    return PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {folder});
}

// readpst's messages, attachments inline, bodies in UTF-8.
QList<QJsonObject> Readpst(const QString& pst, const QString& folder)
{
    QProcess readpst;
    readpst.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-8"),
                                              QStringLiteral("-o"), folder, pst});
    // Waits up to five minutes. A timeout or nonzero exit only records a failure, and whatever
    // readpst wrote is still summarised.
    EXPECT_TRUE(readpst.waitForFinished(300000));
    EXPECT_EQ(readpst.exitCode(), 0) << readpst.readAllStandardError().toStdString();
    return PythonSummaries(QStringLiteral("[0-9]+\\.eml"), {folder});
}

struct PffMessage {
    QString subject;
    QByteArray text;       // Message.txt, else Message.html
    QStringList digests;   // every attachment at every depth
};

QList<PffMessage> Pffexport(const QString& pst, const QString& folder)
{
    const storewritertest::SReaderOutput out = storewritertest::RunPffexport(pst, folder);
    EXPECT_TRUE(out.ran && out.exitCode == 0) << out.log.toStdString();
    // Each top-level message is a folder holding OutlookHeaders.txt that no "Attachments" folder holds.
    QList<PffMessage> messages;
    // A file counts as one item when its name is one of these five per-item files and no folder
    // named Attachments lies on its path.
    for (auto it = out.files.constBegin(); it != out.files.constEnd(); ++it) {
        const QString& path = it.key();
        const bool item = path.endsWith(QLatin1String("/OutlookHeaders.txt")) || path.endsWith(QLatin1String("/Contact.txt"))
                          || path.endsWith(QLatin1String("/Task.txt")) || path.endsWith(QLatin1String("/Appointment.txt"))
                          || path.endsWith(QLatin1String("/Activity.txt"));
        if (!item || path.contains(QLatin1String("/Attachments/")))
            continue;
        // dir keeps the trailing slash: "a/b/OutlookHeaders.txt" gives "a/b/". Sibling files are
        // then found as dir plus their name.
        const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        PffMessage m;
        // mid(8) drops the eight characters of "Subject:". If several Subject lines occur, the
        // last one wins.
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
            // parent is the folder directly holding the file. Only files sitting right in a folder
            // named Attachments are hashed, at any depth under dir. The header and text files of
            // an attached message are skipped.
            const QString parent = name.section(QLatin1Char('/'), -2, -2);
            if (parent == QLatin1String("Attachments"))
                m.digests.append(QString::fromLatin1(QCryptographicHash::hash(f.value(), QCryptographicHash::Sha1).toHex()));
        }
        // Sorted so that the joined digests compare against the sorted join that Strings builds.
        m.digests.sort();
        messages.append(m);
    }
    return messages;
}

} // namespace

bool HaveStoreReaders()
{
    return !storewritertest::FindTool(QStringLiteral("readpst")).isEmpty()
           && !storewritertest::FindTool(QStringLiteral("pffexport")).isEmpty();
}

int ExpectPstsMatchEmlRoad(const QString& sourceStore, const QStringList& pstPaths)
{
    // Each PST gets its own readpstN and pffN folders so their outputs don't mix. The messages of
    // all PSTs are pooled before comparing.
    QTemporaryDir dir;
    const QString emlFolder = dir.filePath(QStringLiteral("eml"));
    QDir().mkpath(emlFolder);
    const QList<QJsonObject> eml = EmlRoad(sourceStore, emlFolder);

    QList<QJsonObject> theirs;
    QList<PffMessage> pff;
    int n = 0;
    for (const QString& pst : pstPaths) {
        const QString readpstFolder = dir.filePath(QStringLiteral("readpst%1").arg(n));
        QDir().mkpath(readpstFolder);
        theirs += Readpst(pst, readpstFolder);
        const QString pffFolder = dir.filePath(QStringLiteral("pff%1").arg(n));
        QDir().mkpath(pffFolder);
        pff += Pffexport(pst, pffFolder);
        ++n;
    }

    // readpst: every message it gives is one of the EML road's, field for field.
    int compared = 0;
    for (const QJsonObject& r : theirs) {
        const QString subject = r["subject"].toString();
        const QJsonObject* m = Find(eml, subject);
        if (!m) {
            ADD_FAILURE() << "readpst gives a message the EML road has not: " << subject.toStdString();
            continue;
        }
        SCOPED_TRACE(subject.toStdString());
        ++compared;
        EXPECT_EQ(Strings(r["from_addresses"]), Strings((*m)["from_addresses"]));
        EXPECT_EQ(Strings(r["to_addresses"]), Strings((*m)["to_addresses"]));
        EXPECT_EQ(Strings(r["cc_addresses"]), Strings((*m)["cc_addresses"]));
        // The timestamp is compared only when the EML side has one.
        if (!(*m)["timestamp"].isNull()) {
            EXPECT_EQ(r["timestamp"].toInteger(), (*m)["timestamp"].toInteger());
        }
        EXPECT_EQ(Strings(r["all_files"]), Strings((*m)["all_files"]));
        EXPECT_EQ(Strings(r["attached_subjects"]), Strings((*m)["attached_subjects"]));
        // An exact subject match means a plain message, whose text must be equal. A match through
        // a kind word means an item, where readpst's text need only begin the EML text.
        const QString mine = Simple((*m)["top_text"].toString());
        const QString text = Simple(r["top_text"].toString());
        // An item's EML file carries its fields after its own body.
        if ((*m)["subject"].toString() == subject)
            EXPECT_EQ(text, mine);
        else
            EXPECT_TRUE(mine.startsWith(text)) << text.toStdString() << " | " << mine.toStdString();
    }

    // pffexport: every message of the EML road is there, with its text and attachment bytes.
    for (const QJsonObject& m : eml) {
        const QString subject = m["subject"].toString();
        SCOPED_TRACE(subject.toStdString());
        // pffexport drops a first letter whose low byte is below 0x20, taking it for a prefix mark.
        QString pffSubject = subject;
        // The check looks only at the low byte of the first UTF-16 unit.
        if (!subject.isEmpty() && (subject.at(0).unicode() & 0xFF) < 0x20)
            pffSubject.remove(0, 1);
        const PffMessage* found = nullptr;
        // The loop does not stop at a match, so the last matching pffexport message is the one
        // used.
        for (const PffMessage& p : pff)
            if (SameSubject(subject, p.subject) || SameSubject(pffSubject, p.subject))
                found = &p;
        if (!found) {
            ADD_FAILURE() << "pffexport lacks " << subject.toStdString();
            continue;
        }
        const QString body = Simple(QString::fromUtf8(found->text));
        const QString mine = Simple(m["top_text"].toString());
        if (found->subject == subject || found->subject == pffSubject)
            EXPECT_EQ(body, mine);
        else
            EXPECT_TRUE(mine.startsWith(body)) << body.toStdString() << " | " << mine.toStdString();
        EXPECT_EQ(found->digests.join(QLatin1Char('|')).toStdString(), Strings(m["all_files"]));
    }
    // Comparing the counts catches pffexport messages that no EML message matched. It also catches
    // duplicates pooled from several PSTs.
    EXPECT_EQ(pff.size(), eml.size());
    // Counts only readpst messages that found an EML match.
    return compared;
}

} // namespace enginetest
