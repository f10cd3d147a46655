// Address texts as mail stores hold them, composed into From and To headers and read back by GMime
// and by Python's email package: every recipient stays, and no header swallows the next one.
#include "mail/AddressComposing.h"
#include "mail/MessageObjects.h"
#include "mail/MimeSupport.h"

#include "MailTestSupport.h"
#include "support/AddressEntries.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mailobjects::AddressEntry;

namespace {

using Entries = testsupport::AddressEntries;
using testsupport::JsonAddressEntries;
constexpr auto Show = testsupport::ShowAddressEntries;

struct Case {
    QString text;
    Entries expected; // (name, address); an empty address is a name alone
};

const QList<Case>& Cases()
{
    static const QList<Case> cases = {
        {QStringLiteral("Cyndy Foulkrod"), {{QStringLiteral("Cyndy Foulkrod"), QString()}}},
        {QStringLiteral("Bob; Carl"), {{QStringLiteral("Bob"), QString()}, {QStringLiteral("Carl"), QString()}}},
        {QStringLiteral("b@example.org; c@example.org"),
         {{QString(), QStringLiteral("b@example.org")}, {QString(), QStringLiteral("c@example.org")}}},
        {QStringLiteral("b@example.org, c@example.org"),
         {{QString(), QStringLiteral("b@example.org")}, {QString(), QStringLiteral("c@example.org")}}},
        {QStringLiteral("Ann Sender<ann@example.org>"), {{QStringLiteral("Ann Sender"), QStringLiteral("ann@example.org")}}},
        {QStringLiteral("Bob <b@x.org>, Carl <c@x.org>; Dora"),
         {{QStringLiteral("Bob"), QStringLiteral("b@x.org")}, {QStringLiteral("Carl"), QStringLiteral("c@x.org")},
          {QStringLiteral("Dora"), QString()}}},
        {QStringLiteral("\"Doe, John\" <j@x.org>"), {{QStringLiteral("Doe, John"), QStringLiteral("j@x.org")}}},
        {QStringLiteral("Doe, John; Roe, Jane"), {{QStringLiteral("Doe, John"), QString()}, {QStringLiteral("Roe, Jane"), QString()}}},
        {QStringLiteral("Doe, John <j@x.org>"), {{QStringLiteral("Doe, John"), QStringLiteral("j@x.org")}}},
        {QStringLiteral("\"Quote \\\"Q\\\" Person\" <q@x.org>"), {{QStringLiteral("Quote \"Q\" Person"), QStringLiteral("q@x.org")}}},
        {QStringLiteral("'bob@example.org'; 'Carl'"), {{QString(), QStringLiteral("bob@example.org")}, {QStringLiteral("Carl"), QString()}}},
        {QStringLiteral("/O=INRS/OU=FIRST ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=CFOULKRO"),
         {{QStringLiteral("/O=INRS/OU=FIRST ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=CFOULKRO"), QString()}}},
        {QStringLiteral("Cyndy Foulkrod </O=INRS/CN=RECIPIENTS/CN=CFOULKRO>"), {{QStringLiteral("Cyndy Foulkrod"), QString()}}},
        {QStringLiteral("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432; \u5f20\u4f1f <zhang@example.cn>"),
         {{QStringLiteral("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432"), QString()},
          {QStringLiteral("\u5f20\u4f1f"), QStringLiteral("zhang@example.cn")}}},
        {QStringLiteral("Name: with colon; semi\"colon"), {{QStringLiteral("Name: with colon"), QString()}, {QStringLiteral("semi\"colon"), QString()}}},
        {QStringLiteral("  ;  ; "), {}},
        {QString(), {}},
        {QStringLiteral("Line\r\nBreak"), {{QStringLiteral("Line Break"), QString()}}},
    };
    // Built once on first call, so index i names the same case in every test, in file i.eml and in
    // the Python script's output line i.
    return cases;
}

// Flattens a GMime address list recursively: a mailbox gives (name, address), a group with members
// gives only its members, and a group without members gives its name with an empty address, as in
// Case. For example, "Cyndy Foulkrod: ;" gives ("Cyndy Foulkrod", "").
Entries GMimeEntries(InternetAddressList* list)
{
    Entries out;
    // A null list yields no entries instead of being walked.
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        const QString name = QString::fromUtf8(internet_address_get_name(a));
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
            // For an empty group, the recursive call below appends nothing, so the group name is
            // its only entry.
            if (internet_address_list_length(members) == 0)
                out.append({name, QString()});
            out.append(GMimeEntries(members));
        } else {
            out.append({name, QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)))});
        }
    }
    return out;
}

} // namespace

// Each case goes into both From and To of its own file. One Python run reads all the files, and
// each file is then checked as raw text, through GMime and through Python.
TEST(AddressCompose, EveryStoreTextBecomesAWellFormedHeader)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < Cases().size(); ++i) {
        IMessage m = IMessage::Create();
        m.PutFrom(Cases()[i].text);
        m.PutTo(Cases()[i].text);
        // A numbered subject shows whether a header that swallowed the next line ate it.
        m.PutSubject(QStringLiteral("Subject %1").arg(i));
        paths.append(dir.filePath(QStringLiteral("%1.eml").arg(i)));
        m.GetStream().SaveToFile(paths.last(), adSaveCreateOverWrite);
    }

    QProcess python;
    // One process takes every path and must print one JSON line per path, in the same order, with
    // subject, from, to and defects.
    python.start(QStringLiteral("python3"), QStringList{MailData("address_summary.py")} + paths);
    // Waits at most 60000 ms.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // trimmed() drops the final newline, so split yields no empty last line and the count can
    // equal the number of cases.
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), Cases().size());

    for (int i = 0; i < Cases().size(); ++i) {
        const Case& c = Cases()[i];
        SCOPED_TRACE(c.text.toStdString());
        QFile file(paths[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // Every header line ends where the next begins.
        EXPECT_TRUE(raw.contains("\nSubject: Subject " + QByteArray::number(i)) || raw.startsWith("Subject:")) << raw.constData();
        // The header block ends at the first blank line. If there is none, indexOf gives -1 and
        // left(-1) keeps the whole file. A From line holding "Subject:" means a line break was
        // lost.
        for (const QByteArray& line : raw.left(raw.indexOf("\n\n")).split('\n'))
            EXPECT_FALSE(line.startsWith("From:") && line.contains("Subject:")) << raw.constData();

        // The stream is adopted, so its reference is released when it goes out of scope.
        auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
        const GObjectRef<GMimeMessage> parsed = mime::ParseMessage(stream.get());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(parsed.get())), QStringLiteral("Subject %1").arg(i));
        // From and To were composed from the same text, so both must read back as the same
        // expected entries.
        EXPECT_EQ(Show(GMimeEntries(g_mime_message_get_from(parsed.get()))), Show(c.expected));
        EXPECT_EQ(Show(GMimeEntries(g_mime_message_get_to(parsed.get()))), Show(c.expected));

        const QJsonObject py = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(py["subject"].toString(), QStringLiteral("Subject %1").arg(i));
        EXPECT_EQ(Show(JsonAddressEntries(py["from"].toArray())), Show(c.expected));
        EXPECT_EQ(Show(JsonAddressEntries(py["to"].toArray())), Show(c.expected));
        // Python's parser records what it found malformed. Any defect fails the case and prints
        // the list.
        EXPECT_TRUE(py["defects"].toArray().isEmpty()) << QJsonDocument(py["defects"].toArray()).toJson().toStdString();
    }
}

// SplitAddressText alone must match the table for texts that need no shaping at compose time.
TEST(AddressCompose, SplitKeepsNamesWithCommasAndListsOfAddresses)
{
    const auto split = [](const QString& text) {
        Entries out;
        for (const AddressEntry& e : mailobjects::SplitAddressText(text))
            out.append({e.name, e.address});
        return Show(out);
    };
    for (const Case& c : Cases()) {
        if (c.text.contains(QLatin1Char('/')) || c.text.contains(QLatin1Char('\n')))
            continue; // X.500 and broken-line texts are split, then shaped when composed
        EXPECT_EQ(split(c.text), Show(c.expected)) << c.text.toStdString();
    }
    // An address needs a local part and a domain joined by one @, with no spaces. An X.500 path
    // fails even when it holds an @.
    EXPECT_TRUE(mailobjects::IsInternetAddress(QStringLiteral("a.b+c@example.org")));
    for (const char* text : {"bob", "@x.org", "a@", "/O=ORG/CN=A@B", "a b@x.org", "a@b@c"})
        EXPECT_FALSE(mailobjects::IsInternetAddress(QString::fromLatin1(text))) << text;
}

// Recipients held apart (a store's recipient table) joined into one text read back entry for entry.
TEST(AddressCompose, JoinedEntriesSplitBackAsThemselves)
{
    // Every table entry list, including the empty ones, must survive JoinAddressEntries then
    // SplitAddressText unchanged.
    QList<Entries> lists;
    for (const Case& c : Cases())
        lists.append(c.expected);
    // These names carry quotes, backslashes, a semicolon and angle brackets that joining must
    // escape. The X.500 path must come back as an address here, although composing a header keeps
    // only the name.
    lists.append({{QStringLiteral("Doe, John \"JD\""), QStringLiteral("john@example.org")},
                  {QStringLiteral("back\\slash; <angle> end\\"), QString()},
                  {QString(), QStringLiteral("bare@example.org")},
                  {QStringLiteral("X.500"), QStringLiteral("/O=ORG/CN=RECIPIENTS/CN=X")}});
    for (const Entries& list : lists) {
        QList<AddressEntry> entries;
        for (const auto& [name, address] : list)
            entries.append({name, address});
        const QString text = mailobjects::JoinAddressEntries(entries);
        Entries back;
        for (const AddressEntry& e : mailobjects::SplitAddressText(text))
            back.append({e.name, e.address});
        // On a mismatch, the joined text is printed to show how the entries were escaped.
        EXPECT_EQ(Show(back), Show(list)) << text.toStdString();
    }
}
