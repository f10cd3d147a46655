// The exporter's reading of one message: header fields, body files and attachment files.
#include "export/StoreExporter.h"

#include "export/SenderText.h"
#include "export/WorkFolders.h"
#include "platform/Guid.h"
#include "store/AttachmentFiles.h"
#include "store/Heap.h"
#include "store/PropertyContext.h"

#include <QFile>

#include <optional>

using store::StoreError;

namespace {

// Message properties.
constexpr quint16 kPropBody = 0x1000;
// Fallback text-body properties, tried only when 0x1000 is missing, not a string or empty; the
// larger of the two wins.
constexpr quint16 kPropBodyCandidate0002 = 0x0002;
constexpr quint16 kPropBodyCandidate6619 = 0x6619;
constexpr quint16 kPropBodyHtml = 0x1013;
constexpr quint16 kPropRtfCompressed = 0x1009;
constexpr quint16 kPropSubject = 0x0037;
constexpr quint16 kPropMessageClass = 0x001A;
constexpr quint16 kPropTransportHeaders = 0x007D;
constexpr quint16 kPropDisplayBcc = 0x0E02;
constexpr quint16 kPropDisplayCc = 0x0E03;
constexpr quint16 kPropDisplayTo = 0x0E04;
constexpr quint16 kPropDeliveryTime = 0x0E06;
constexpr quint16 kPropClientSubmitTime = 0x0039;
constexpr quint16 kPropMessageFlags = 0x0E07;
constexpr quint16 kPropInternetCodePage = 0x3FDE;
// Attachment properties.
constexpr quint16 kPropAttachData = 0x3701;
constexpr quint16 kPropAttachMimeTag = 0x370E;
constexpr quint16 kPropAttachContentId = 0x3712;
constexpr quint16 kPropDisplayName = 0x3001;
constexpr quint16 kPropAttachLongFilename = 0x3707;
constexpr quint16 kPropAttachFilename = 0x3704;

// Property type of an object value; attachment data of this type is read from the subnode it names
// instead of being written as it stands.
constexpr quint16 kTypeObject = 0x000D;

// The MIME name of a Windows code page; empty for one without a name readers know.
QByteArray CharsetOfCodePage(qint32 codePage)
{
    // Pages 1250 to 1258 and 874 keep their number, so 1252 becomes windows-1252.
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 874)
        return "windows-" + QByteArray::number(codePage);
    // This range maps by offset: 28592 minus 28590 gives iso-8859-2.
    if (codePage >= 28591 && codePage <= 28599)
        return "iso-8859-" + QByteArray::number(codePage - 28590);
    // Other pages are looked up linearly in this static table, where several pages may share one
    // name, as the three iso-2022-jp entries show.
    static const QList<std::pair<qint32, const char*>> named = {
        {65001, "utf-8"},      {20127, "us-ascii"},    {28603, "iso-8859-13"},     {28605, "iso-8859-15"},
        {932, "shift_jis"},    {936, "gbk"},           {949, "ks_c_5601-1987"},    {950, "big5"},
        {20866, "koi8-r"},     {21866, "koi8-u"},      {50220, "iso-2022-jp"},     {50221, "iso-2022-jp"},
        {50222, "iso-2022-jp"}, {51932, "euc-jp"},     {51949, "euc-kr"},          {54936, "gb18030"},
        {10000, "macintosh"},  {866, "ibm866"}};
    for (const auto& [page, name] : named)
        if (page == codePage)
            return name;
    // An unknown page yields an empty name, which leaves htmlBodyCharset empty.
    return QByteArray();
}

bool IsStringType(quint16 type)
{
    return type == PT_UNICODE || type == PT_STRING8;
}

// Bytes of a value: in memory, or the length of its spill file.
quint64 ValueSize(const PropEntry& e)
{
    // For a spilled value the spill file's size, not the in-memory size, is what ranks body
    // candidates.
    if (!e.spillPath.isEmpty())
        return quint64(e.spillSize);
    return e.size;
}

// The dwValueHnid of a property's record in a PC: a HID for a heap value, otherwise a subnode id.
std::optional<quint32> RecordValueHnid(const QByteArray& pc, const NodeBlockMap* map, quint16 id)
{
    store::CHeapOnNode heap;
    // The PC is opened as a heap only to reach its raw records; if it cannot be opened, there is
    // no HNID, and callers fall back to the value's own bytes.
    if (heap.Open(pc, map) != StoreError::None)
        return std::nullopt;
    QList<store::PcRecord> records;
    store::ReadPcRecords(heap, records);
    // The first record with the id wins; a missing id gives nullopt.
    for (const store::PcRecord& r : records)
        if (r.id == id)
            return r.valueHnid;
    return std::nullopt;
}

bool NamesSubnode(quint32 hnid)
{
    // The low five bits of an HNID hold its type; any type other than a HID is taken as a subnode
    // id.
    return (hnid & 0x1F) != store::kNidTypeHid;
}

bool IsMessageContext(const QByteArray& data)
{
    // At least four bytes, with the heap signature third and the PC client signature fourth, mark
    // the data as a property context, which is read as an attached message.
    return data.size() >= 4 && quint8(data[2]) == store::kHeapSignature && quint8(data[3]) == store::kClientSigPC;
}

} // namespace

QString CStoreExporter::GetWorkFolder() const
{
    // An empty result means no work folder, which turns off body and attachment files.
    return ::GetWorkFolder(m_workFolder);
}

void CStoreExporter::ReadMessageHeader(const CPropList& list, MessageHeaderFields& fields)
{
    const QString work = GetWorkFolder();

    fields.subject = list.GetString(kPropSubject, true);
    fields.deliveryTimeText = list.GetTimeText(kPropDeliveryTime, false);
    fields.itemHeader.subject = fields.subject;
    fields.bcc = list.GetString(kPropDisplayBcc);
    fields.cc = list.GetString(kPropDisplayCc);
    fields.to = list.GetString(kPropDisplayTo);

    QString fault;
    // A problem composing the sender is recorded as an item fault without stopping the header
    // read.
    fields.from = GetSenderText(list, work, &fault);
    NoteItemFault(fault);

    fields.transportHeaders = list.GetString(kPropTransportHeaders);
    // An 8-byte entry is read whole; a shorter one is zero-extended through quint32, so a stored
    // -1 becomes 4294967295; an absent one gives 0.
    const auto fileTime = [&list](quint16 id) -> qint64 {
        const PropEntry* entry = list.Find(id);
        if (entry && entry->size == 8)
            return list.GetInteger(id);
        return entry ? qint64(quint32(list.GetLong(id))) : 0;
    };
    fields.itemHeader.deliveryTime = fileTime(kPropDeliveryTime);
    fields.submitTime = fileTime(kPropClientSubmitTime);
    fields.itemHeader.messageClass = list.GetString(kPropMessageClass);
    fields.itemHeader.messageFlags = list.GetLong(kPropMessageFlags);

    // Body outputs are reset first, so an early return or a failed save leaves no path from an
    // earlier message.
    fields.textBodyFile.clear();
    fields.textBodyIsUtf16 = false;
    fields.htmlBodyIsUtf16 = false;
    fields.htmlBodyIsAnsi = false;
    fields.htmlBodyCharset.clear();
    fields.htmlBodyFile.clear();
    fields.rtfBodyFile.clear();
    if (work.isEmpty())
        return; // no private folder to write the bodies to

    // The text body is 0x1000; the other two are offered only when they hold text.
    quint16 bodyId = 0;
    const PropEntry* body = list.Find(kPropBody);
    // A 0x1000 that is empty or not a string falls through to the candidates.
    if (body && IsStringType(body->type) && ValueSize(*body) > 0) {
        bodyId = kPropBody;
    } else {
        // A candidate must exceed best, which starts at 0, so empty ones are skipped and 0x0002
        // wins ties; sizes 10 and 40 pick 0x6619.
        quint64 best = 0;
        for (const quint16 id : {kPropBodyCandidate0002, kPropBodyCandidate6619}) {
            const PropEntry* e = list.Find(id);
            if (e && IsStringType(e->type) && ValueSize(*e) > best) {
                best = ValueSize(*e);
                bodyId = id;
            }
        }
    }
    // bodyId stays 0 when nothing qualifies, leaving textBodyFile empty.
    if (bodyId) {
        quint64 size = 0;
        bool utf16 = false;
        // Each body gets a fresh GUID name in the work folder, so bodies of different messages do
        // not share a file.
        fields.textBodyFile =
            list.SaveToFile(bodyId, work + NewGuidString() + QLatin1String(".txt"), size, utf16, &fault);
        NoteItemFault(fault);
        // The UTF-16 flag counts only when a file was written.
        fields.textBodyIsUtf16 = !fields.textBodyFile.isEmpty() && utf16;
    }

    quint64 htmlSize = 0;
    bool htmlUtf16 = false;
    // Unlike the text body, the HTML property goes to SaveToFile unchecked; the flags below depend
    // on the path it returns being non-empty.
    fields.htmlBodyFile = list.SaveToFile(kPropBodyHtml, work + NewGuidString() + QLatin1String(".html"),
                                          htmlSize, htmlUtf16, &fault);
    NoteItemFault(fault);
    fields.htmlBodyIsUtf16 = !fields.htmlBodyFile.isEmpty() && htmlUtf16;
    const PropEntry* html = list.Find(kPropBodyHtml);
    // Ansi marks 8-bit string HTML; binary HTML gets a charset from the code page instead, and
    // UTF-16 HTML sets neither.
    fields.htmlBodyIsAnsi = !fields.htmlBodyFile.isEmpty() && html && html->type == PT_STRING8;
    // Bytes are in the message's internet code page.
    if (!fields.htmlBodyFile.isEmpty() && html && html->type == PT_BINARY)
        fields.htmlBodyCharset = CharsetOfCodePage(list.GetLong(kPropInternetCodePage));

    // The RTF path is kept only when SaveRtfBody reports success, so a failed save leaves
    // rtfBodyFile empty.
    const QString rtfPath = work + NewGuidString() + QLatin1String(".Rtf");
    if (list.SaveRtfBody(kPropRtfCompressed, rtfPath, &fault))
        fields.rtfBodyFile = rtfPath;
    NoteItemFault(fault);
}

void CStoreExporter::ExtractAttachments(const CSubnodeTable* table, AttachmentArrays& out)
{
    // A message without a subnode table has no attachments to extract.
    if (!table)
        return;
    for (int row = 0; row < table->Count(); ++row) {
        const quint64 nid = quint64(table->Nid(row));
        // Only attachment objects; the attachment table, the recipient table and large values are not.
        if (nid == store::kNidAttachmentTable || store::NidType(nid) != store::kNidTypeAttachment)
            continue;
        QString name;
        QString mimeType;
        QString contentId;
        // name starts empty, so ExtractAttachment takes it from the attachment's own properties.
        const QString path = ExtractAttachment(qint64(nid), name, *table, mimeType, contentId);
        // Attachments that produced no file are dropped, so out holds only written ones.
        if (!path.isEmpty())
            out.Append(mimeType, name, path, contentId);
    }
}

QString CStoreExporter::ExtractAttachment(qint64 nid, QString& name, const CSubnodeTable& table, QString& mimeType,
                                          QString& contentId)
{
    // The nid must fit in 32 bits because subnode lookups take a quint32.
    if (!m_reader.IsOpen() || nid <= 0 || quint64(nid) > 0xFFFFFFFFu)
        return QString();
    const QString work = GetWorkFolder();
    if (work.isEmpty())
        return QString();
    const store::CNodeDatabase& db = m_reader.Database();

    // The attachment object, and its own subnodes, where its larger values live.
    QByteArray object;
    quint64 ownSubnodeBid = 0;
    NodeBlockMap objectMap;
    // The object's own subnode block id and block map are kept, since its larger values live
    // outside its heap.
    if (db.ReadSubnodeData(table, quint32(nid), object, &ownSubnodeBid, &objectMap) != StoreError::None
        || object.isEmpty())
        return QString();
    CSubnodeTable own;
    if (ownSubnodeBid)
        db.ReadSubnodeTable(ownSubnodeBid, own);
    CPropList props;
    m_reader.ReadPropertyContext(object, props, &own, &objectMap, false);

    QString result;
    // The lambda lets each failure path return early, while the fault note and Clear after it
    // still run once.
    [&] {
        const QString mime = props.GetString(kPropAttachMimeTag);
        const QString id = props.GetString(kPropAttachContentId);
        // A name passed in is kept; otherwise the display name, long file name and short file name
        // are tried in turn, stopping at the first non-empty one.
        if (name.isEmpty()) {
            for (const quint16 prop : {kPropDisplayName, kPropAttachLongFilename, kPropAttachFilename}) {
                name = props.GetString(prop);
                if (!name.isEmpty())
                    break;
            }
        }
        // With no name no file is made, and mimeType and contentId stay untouched.
        if (name.isEmpty())
            return;
        mimeType = mime;
        contentId = id;

        const PropEntry* data = props.Find(kPropAttachData);
        if (!data)
            return;
        // The raw record is read because an object value's subnode id may sit in the record rather
        // than in the value bytes.
        const std::optional<quint32> hnid = RecordValueHnid(object, &objectMap, kPropAttachData);

        if (data->type == kTypeObject) {
            // An object names the subnode that holds it (an attached message, or other stored data).
            quint32 objectNid = 0;
            // The record's HNID is preferred when it names a subnode; otherwise the value's first
            // four bytes are the nid, and with neither the attachment is skipped.
            if (hnid && NamesSubnode(*hnid))
                objectNid = *hnid;
            else if (data->size >= 4)
                objectNid = store::ReadU32(reinterpret_cast<const quint8*>(data->data.constData()));
            QByteArray content;
            quint64 contentSubnodeBid = 0;
            NodeBlockMap contentMap;
            if (objectNid == 0
                || db.ReadSubnodeData(own, objectNid, content, &contentSubnodeBid, &contentMap) != StoreError::None
                || content.isEmpty())
                return;
            if (IsMessageContext(content)) {
                // Embedded messages are composed only when a builder is set and nesting is below
                // kMaxEmbeddingDepth, which bounds messages attached within attached messages.
                if (!m_buildEmbeddedEml || m_embeddingDepth >= kMaxEmbeddingDepth)
                    return;
                CSubnodeTable embeddedTable;
                if (contentSubnodeBid)
                    db.ReadSubnodeTable(contentSubnodeBid, embeddedTable);
                CPropList embedded;
                m_reader.ReadPropertyContext(content, embedded, &embeddedTable, &contentMap, false);
                // The depth is raised around the builder call, which may reach this method again
                // for deeper attachments.
                ++m_embeddingDepth;
                const QString eml = m_buildEmbeddedEml(embedded, embeddedTable);
                --m_embeddingDepth;
                NoteItemFault(embedded.ReadFailure());
                embedded.Clear();
                if (eml.isEmpty()) {
                    // Its own composition says why when it could say; the message holding it is not whole.
                    NoteItemFault(QStringLiteral("the attached message \"%1\" could not be composed").arg(name));
                    return;
                }
                // The result is the builder's path, and the name gains .eml, so Report becomes
                // Report.eml.
                name += QLatin1String(".eml");
                result = eml;
                return;
            }
            // Other object content is written whole as a plain file; a failed create, write or
            // close records the writer's failure and yields no path.
            CFileWriter file;
            const QString path = CreateAttachmentFile(work, name, file);
            if (path.isEmpty() || !file.Write(content) || !file.Close()) {
                NoteItemFault(file.Failure());
                return;
            }
            result = path;
            return;
        }

        // Any other type is the data itself, in memory or spilled from a subnode.
        if (data->subnodeUnread)
            return; // its subnode could not be read
        CFileWriter file;
        const QString path = CreateAttachmentFile(work, name, file);
        // In-memory data is written for exactly size bytes; spilled data is copied from its spill
        // file.
        const bool written = !path.isEmpty()
                             && (data->spillPath.isEmpty() ? file.Write(data->data.constData(), qint64(data->size))
                                                           : file.CopyFrom(data->spillPath))
                             && file.Close();
        // Its spill file is the value: one that no longer holds it whole is no attachment.
        if (written && !data->spillPath.isEmpty() && file.Written() != data->spillSize) {
            // A copy whose length differs from spillSize is deleted before the fault is noted, so
            // no partial attachment remains.
            QFile::remove(path);
            NoteItemFault(QStringLiteral("reading %1 failed: it no longer holds the value written to it").arg(data->spillPath));
            return;
        }
        if (!written) {
            NoteItemFault(file.Failure());
            return;
        }
        result = path;
    }();
    // Failures from reading the attachment's properties are noted whatever the lambda decided, and
    // the list is cleared to release its values.
    NoteItemFault(props.ReadFailure());
    props.Clear();
    return result;
}
