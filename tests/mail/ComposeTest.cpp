/*
 * Tests the message objects by composing MIME messages in memory, saving them to files and reading
 * them back. The Compose helper builds a multipart/mixed root with one child A. A holds a
 * quoted-printable body part B, then one base64 part per attachment, and each part's content is
 * loaded from a file written into a temporary folder. Tests check the saved bytes for CRLF line
 * ends, encoded headers and no 8-bit header bytes, then reparse the file and compare headers,
 * bodies and attachments. Other tests cover keep-alive ticks on a large attachment, reusing a
 * loaded message's headers, error HRESULTs and independence from the source stream.
 */
#include "mail/MessageReading.h"
#include "platform/KeepAlive.h"

#include "MailTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Field names passed as written to Fields.GetItem, with their mixed letter case. Compose uses them
// to set values and the checks use them to read values back.
const QString kContentType = QStringLiteral("urn:schemas:mailheader:content-type");
const QString kTransferEncoding = QStringLiteral("urn:schemas:mailheader:content-transfer-encoding");
const QString kContentId = QStringLiteral("urn:schemas:mailheader:content-iD");
const QString kDisposition = QStringLiteral("urn:schemas:mailheader:Content-Disposition");
const QString kDate = QStringLiteral("urn:schemas:httpmail:date");

// A file that cannot be opened yields an empty array, so a missing output makes the byte checks
// fail instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only returns from this function on failure, so the caller goes on
// and then loads content from a missing or empty file.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Only sets a value. Each group of SetField calls in Compose is followed by Update on the same
// Fields.
void SetField(Fields fields, const QString& name, const QVariant& value)
{
    fields.GetItem(name).PutValue(value);
}

// An empty id makes Compose use the name as the Content-ID.
struct Attachment
{
    QString type, name, id;
    QByteArray bytes;
};

// Builds the tree the exporter builds: root (mixed) > A > body B, then one part per attachment.
void Compose(IMessage& msg, const QString& folder, const QString& bodyType, const QByteArray& body,
             const QList<Attachment>& attachments)
{
    IBodyPart root = msg.GetBodyPart();
    Fields rootFields = root.GetFields();
    SetField(rootFields, kContentType, QStringLiteral("multipart/mixed"));
    // The root's content type is updated before any child is added beneath it.
    rootFields.Update();
    IBodyPart a = root.AddBodyPart(-1);
    IBodyPart b = a.AddBodyPart(-1);
    Fields bf = b.GetFields();
    SetField(bf, kContentType, bodyType);
    SetField(bf, kTransferEncoding, QStringLiteral("quoted-printable"));
    bf.Update();
    // Content reaches a part only through a file: the bytes are written to disk, then loaded into
    // the part's decoded stream and flushed.
    const QString bodyFile = folder + QStringLiteral("body.bin");
    WriteFile(bodyFile, body);
    Stream content = b.GetDecodedContentStream();
    content.LoadFromFile(bodyFile);
    content.Flush();
    // Numbers the attachment files att0.bin, att1.bin and so on, so attachments never share a
    // file.
    int n = 0;
    for (const Attachment& att : attachments) {
        IBodyPart p = a.AddBodyPart(-1);
        Fields pf = p.GetFields();
        SetField(pf, kContentType, att.type);
        SetField(pf, kTransferEncoding, QStringLiteral("base64"));
        // The test at 187 expects a fallback name "z.zip" to read back as "<z.zip>", with angle
        // brackets added.
        SetField(pf, kContentId, att.id.isEmpty() ? att.name : att.id);
        SetField(pf, kDisposition, QStringLiteral("attachment; filename=") + att.name);
        pf.Update();
        const QString file = folder + QStringLiteral("att%1.bin").arg(n++);
        WriteFile(file, att.bytes);
        Stream s = p.GetDecodedContentStream();
        s.LoadFromFile(file);
        s.Flush();
    }
}

// Each LF needs a CR before it and each CR needs an LF after it. For example, "a\r\nb" passes,
// while "a\nb" and a trailing "\r" fail. Empty input passes.
bool OnlyCrLfLineEnds(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            return false;
    }
    return true;
}

TEST(Compose, RoundTripThroughAFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    IMessage msg = IMessage::Create();
    msg.PutFrom(QStringLiteral("J\u00e9r\u00f4me M\u00fcller <jerome@example.org>"));
    msg.PutTo(QStringLiteral("\"Doe, John\" <john@example.net>, ann@example.net"));
    msg.PutSubject(QStringLiteral("Gr\u00fc\u00dfe \u2013 \u65e5\u672c\r\nBcc: victim@example.com"));
    QByteArray binary;
    // 3000 bytes cycling through 0..255 cover every byte value over many base64 lines.
    for (int i = 0; i < 3000; ++i)
        binary.append(char(i % 256));
    Compose(msg, folder, QStringLiteral("text/html;charset=\"utf-8\""),
            "<html><body><p>Caf\xc3\xa9 line one\nline two</p></body></html>\n",
            {{QStringLiteral("application/pdf"), QStringLiteral("Rapport \u00e9t\u00e9 final.pdf"), QString(), binary},
             {QStringLiteral("image/png"), QStringLiteral("pic.png"), QStringLiteral("pic1@example.org"), "PNG"},
             {QStringLiteral("text/plain"), QStringLiteral("a;b \"c\".txt"), QString(), "x\r\ny\r\n"}});

    const QString path = folder + QStringLiteral("out.mht");
    Stream whole = msg.GetStream();
    whole.SaveToFile(path, adSaveCreateOverWrite);
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(OnlyCrLfLineEnds(bytes));
    EXPECT_FALSE(bytes.contains("\r\nBcc:")) << "a value added a header line";
    EXPECT_TRUE(bytes.contains("Subject: =?")) << "non-ASCII subject not encoded";
    // The header ends at the first empty line. Only bytes before it are checked for values of 0x80
    // and above.
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    for (char c : bytes.left(headerEnd))
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "raw 8-bit byte in the header";

    IMessage back = LoadMessageFromFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.GetFrom(), QStringLiteral("J\u00e9r\u00f4me M\u00fcller <jerome@example.org>"));
    EXPECT_EQ(back.GetTo(), QStringLiteral("\"Doe, John\" <john@example.net>, ann@example.net"));
    EXPECT_EQ(back.GetSubject(), QStringLiteral("Gr\u00fc\u00dfe \u2013 \u65e5\u672c  Bcc: victim@example.com"));
    EXPECT_EQ(back.GetHTMLBody(),
              QStringLiteral("<html><body><p>Caf\u00e9 line one\r\nline two</p></body></html>\r\n"));
    QStringList names;
    GetAttachmentNames(path, names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Rapport \u00e9t\u00e9 final.pdf"), QStringLiteral("pic.png"),
                                  QStringLiteral("a;b \"c\".txt")}));
    IBodyParts attachments = back.GetAttachments();
    ASSERT_EQ(attachments.GetCount(), 3);
    // Attachments are indexed from 1, in the order Compose added them.
    EXPECT_EQ(attachments.GetItem(1).GetDecodedContentStream().Read(), binary);
    Fields second = attachments.GetItem(2).GetFields();
    EXPECT_EQ(second.GetItem(kContentId).GetValue().toString(), QStringLiteral("<pic1@example.org>"));
    EXPECT_EQ(second.GetItem(kTransferEncoding).GetValue().toString(), QStringLiteral("base64"));
    EXPECT_EQ(attachments.GetItem(3).GetDecodedContentStream().Read(), QByteArray("x\r\ny\r\n"));
}

// Loading, encoding and saving a large attachment keep the thread alive at every step, and the
// message comes out byte for byte as it does without a keep-alive.
TEST(Compose, ALargeAttachmentTicksAtEachStepAndComesOutUnchanged)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Six MiB of varied bytes, enough for each stage to tick at least ten times.
    QByteArray large(6 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((i * 131) ^ (i >> 9));
    int ticks = 0;
    // Each keep-alive tick on this thread raises ticks while the scope lives.
    const CKeepAlive::Scope alive([&] { ++ticks; });
    IMessage msg = IMessage::Create();
    msg.PutSubject(QStringLiteral("large"));
    Compose(msg, folder, QStringLiteral("text/plain"), "body\n",
            {{QStringLiteral("application/octet-stream"), QStringLiteral("large.bin"), QString(), large}});
    // Ticks counted so far all came from Compose loading the attachment file.
    const int loading = ticks;
    QByteArray plain;
    {
        const CKeepAlive::Quiet quiet;
        plain = msg.GetStream().Read();
    }
    ASSERT_EQ(ticks, loading);
    Stream whole = msg.GetStream();
    // Only the GetStream call since the last count has ticked, so this is the encoding step.
    const int encoding = ticks - loading;
    const QString path = folder + QStringLiteral("large.mht");
    whole.SaveToFile(path, adSaveCreateOverWrite);
    const int saving = ticks - loading - encoding;
    EXPECT_GE(loading, 10);
    EXPECT_GE(encoding, 10);
    EXPECT_GE(saving, 10);

    // The saved file must equal the bytes produced without keep-alive, proving ticking changes no
    // output.
    EXPECT_TRUE(ReadAll(path) == plain);
    IMessage back = LoadMessageFromFile(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back.GetAttachments().GetCount(), 1);
    EXPECT_TRUE(back.GetAttachments().GetItem(1).GetDecodedContentStream().Read() == large);
}

TEST(Compose, ContentTypesAsPutAndEmptyIdFallsBackToName)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    IMessage msg = IMessage::Create();
    Compose(msg, folder, QStringLiteral("text/plain"), "plain body", {{QStringLiteral("application/zip"),
                                                                     QStringLiteral("z.zip"), QString(), "PK"}});
    // Item 1 of the root is part A. Its children are the body part and the one attachment.
    IBodyPart a = msg.GetBodyPart().GetBodyParts().GetItem(1);
    IBodyParts children = a.GetBodyParts();
    ASSERT_EQ(children.GetCount(), 2);
    EXPECT_EQ(children.GetItem(1).GetFields().GetItem(kContentType).GetValue().toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(children.GetItem(2).GetFields().GetItem(kContentId).GetValue().toString(), QStringLiteral("<z.zip>"));
    EXPECT_EQ(msg.GetTextBody(), QStringLiteral("plain body"));
    // A text/plain body gives an empty HTML body.
    EXPECT_EQ(msg.GetHTMLBody(), QString());
}

TEST(Compose, HeaderTextKeepsFieldsAndLosesItsParts)
{
    IMessage msg = LoadMessageFromFile(MailData("mixed.eml"));
    ASSERT_TRUE(msg);
    // Both the body parts and the attachments are deleted. The header fields stay, and From,
    // Subject and Date must survive the new Compose.
    msg.GetBodyPart().GetBodyParts().DeleteAll();
    msg.GetAttachments().DeleteAll();
    EXPECT_EQ(msg.GetAttachments().GetCount(), 0);
    EXPECT_EQ(msg.GetSubject(), QStringLiteral("Mixed attachments"));

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    Compose(msg, folder, QStringLiteral("text/plain;charset=\"utf-8\""), "new body", {});
    const QString path = folder + QStringLiteral("out.eml");
    msg.GetStream().SaveToFile(path, adSaveCreateOverWrite);
    QStringList names;
    GetAttachmentNames(path, names);
    EXPECT_TRUE(names.isEmpty()) << names.join(u',').toStdString();
    EmlSummary s;
    ReadEmlSummary(path, s);
    EXPECT_EQ(s.From, QStringLiteral("alice@example.org"));
    EXPECT_EQ(s.TextBody, QStringLiteral("new body"));
    // The date is compared as a day count with a fraction for the time of day, within 1e-6.
    EXPECT_NEAR(s.Date, 44624 + 11.0 / 24, 1e-6);
}

TEST(Compose, FinishingAnItemMessage)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    IMessage msg = IMessage::Create();
    msg.PutSubject(QStringLiteral("Dinner"));
    Compose(msg, folder, QStringLiteral("text/html"), "", {});
    const QString path = folder + QStringLiteral("item.mht");
    msg.GetStream().SaveToFile(path, adSaveCreateOverWrite);

    IMessage item = LoadMessageFromFile(path);
    ASSERT_TRUE(item);
    // Prefixes the subject read back from the saved file, so the summary must show
    // "CONTACT:Dinner".
    item.PutSubject(QStringLiteral("CONTACT:") + item.GetSubject());
    Fields fields = item.GetFields();
    Field date = fields.GetItem(kDate);
    ASSERT_TRUE(date);
    EXPECT_EQ(date.put_Value(44650.75), S_OK);   // 31 March 2022, 18:00 local
    fields.Update();
    EXPECT_EQ(item.put_HTMLBody(QStringLiteral("<html><body><p>Name : Ann</p></body></html>")), S_OK);
    EXPECT_EQ(item.put_TextBody(QStringLiteral("Name : Ann")), S_OK);
    // The finished item is appended to a second file, and every check below reads that file.
    AppendStreamToFile(folder, path + QStringLiteral("2"), item.GetStream());

    EmlSummary s;
    ReadEmlSummary(path + QStringLiteral("2"), s);
    EXPECT_EQ(s.Subject, QStringLiteral("CONTACT:Dinner"));
    EXPECT_NEAR(s.Date, 44650.75, 1e-6);
    EXPECT_EQ(s.HTMLBody, QStringLiteral("<html><body><p>Name : Ann</p></body></html>"));
    EXPECT_EQ(s.TextBody, QStringLiteral("Name : Ann"));
}

TEST(MessageObjects, FailuresRaiseTheirHresult)
{
    // Returns the HRESULT carried by a thrown ComError, or S_OK when the call returns normally.
    auto hresultOf = [](auto&& call) {
        try {
            call();
        } catch (const ComError& e) {
            return e.Error();
        }
        return S_OK;
    };
    // Default-constructed handles fail with E_POINTER on their first call.
    EXPECT_EQ(hresultOf([] { IMessage().GetFrom(); }), E_POINTER);
    EXPECT_EQ(hresultOf([] { Stream().GetSize(); }), E_POINTER);
    EXPECT_EQ(hresultOf([] { IBodyParts().GetCount(); }), E_POINTER);
    // A stream that was never opened refuses LoadFromFile. Once opened, a missing file gives
    // E_FILE_ERROR instead.
    EXPECT_EQ(hresultOf([] { Stream::Create().LoadFromFile(MailData("plain.eml")); }), E_OPERATION_NOT_ALLOWED);
    EXPECT_EQ(hresultOf([] {
                  Stream s = Stream::Create();
                  s.Open();
                  s.LoadFromFile(QStringLiteral("/no/such/file.eml"));
              }),
              E_FILE_ERROR);
    EXPECT_EQ(hresultOf([] { IMessage::Create().GetFields().GetItem(QStringLiteral("urn:x:unknown")); }),
              E_ITEM_NOT_FOUND);
    EXPECT_EQ(hresultOf([] { IMessage::Create().GetAttachments().GetItem(1); }), E_INVALID_INDEX);
    EXPECT_EQ(hresultOf([] {
                  IMessage m = IMessage::Create();
                  m.GetDataSource().OpenObject(Stream::Create(), QStringLiteral("IStream"));
              }),
              E_INVALIDARG);
    qint64 size = 0;
    // The get_ form reports the failure as a return value instead of throwing.
    EXPECT_EQ(Stream::Create().get_Size(&size), E_OPERATION_NOT_ALLOWED);
}

TEST(MessageObjects, WritingToTheSourceStreamLeavesTheMessageAlone)
{
    Stream s = Stream::Create();
    s.Open();
    s.LoadFromFile(MailData("plain.eml"));
    IMessage m = IMessage::Create();
    m.GetDataSource().OpenObject(s, QStringLiteral("_Stream"));
    // Overwrites the first 200 bytes of the source after the message was opened from it. The
    // message must still report the original subject and body.
    s.PutPosition(0);
    s.Write(QByteArray(200, 'X'));
    EXPECT_EQ(m.GetSubject(), QStringLiteral("Plain hello"));
    EXPECT_TRUE(m.GetTextBody().contains(QStringLiteral("this is plain text.")));
}

} // namespace
