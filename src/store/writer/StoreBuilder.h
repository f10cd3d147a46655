#pragma once
// @short Builds personal-folders stores from folders, messages and attachments, in either layout and any encoding.

#include "store/writer/LtpWriter.h"
#include "store/writer/NdbWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <list>
#include <memory>

namespace storewriter {

/// Property types the builder writes; strings are written as 8-bit strings in the 32-bit layout.
enum EPropType : uint16_t {
    kPtInt16 = 0x0002,
    kPtInt32 = 0x0003,
    kPtDouble = 0x0005,
    kPtBool = 0x000B,
    kPtInt64 = 0x0014,
    kPtString = 0x001F,
    kPtString8 = 0x001E,
    kPtTime = 0x0040,
    kPtGuid = 0x0048,
    kPtBinary = 0x0102,
    kPtMultiString = 0x101F,
    kPtMultiBinary = 0x1102,
};

/// A typed value: the type decides how `value` is written.
struct SValue {
    uint16_t type = kPtInt32;
    QVariant value;

    static SValue Int32(int v) { return {kPtInt32, v}; }
    static SValue Bool(bool v) { return {kPtBool, v}; }
    static SValue Int64(qint64 v) { return {kPtInt64, v}; }
    static SValue Double(double v) { return {kPtDouble, v}; }
    static SValue String(const QString& v) { return {kPtString, v}; }
    static SValue Time(const QDateTime& v) { return {kPtTime, v}; }
    static SValue Binary(const QByteArray& v) { return {kPtBinary, v}; }
    static SValue MultiBinary(const QList<QByteArray>& v) { return {kPtMultiBinary, QVariant::fromValue(v)}; }
    static SValue MultiString(const QStringList& v) { return {kPtMultiString, v}; }
};

/// One-off entry id of an SMTP address, as distribution lists keep their members.
QByteArray OneOffEntryId(const QString& name, const QString& email);

/// A named property: a property set and either a numeric id (lid) or a string name.
struct SNamedProp {
    QUuid propertySet;
    uint32_t lid = 0;
    QString name;
    SValue value;
};

namespace propset {
const QUuid kAddress {"{00062004-0000-0000-C000-000000000046}"};
const QUuid kAppointment {"{00062002-0000-0000-C000-000000000046}"};
const QUuid kTask {"{00062003-0000-0000-C000-000000000046}"};
const QUuid kLog {"{0006200A-0000-0000-C000-000000000046}"};
const QUuid kCommon {"{00062008-0000-0000-C000-000000000046}"};
const QUuid kPublicStrings {"{00020329-0000-0000-C000-000000000046}"};
} // namespace propset

struct SRecipient {
    QString name;
    QString email;
    int type = 1; // 1 To, 2 Cc, 3 Bcc
};

struct SMessage;

struct SAttachment {
    QString filename;
    QByteArray data;
    QString mimeType;
    QString contentId;
    std::shared_ptr<SMessage> embedded; // set: an attached message instead of data
};

struct SMessage {
    QString messageClass = QStringLiteral("IPM.Note");
    QString subject;
    QString senderName;
    QString senderEmail;
    QDateTime submitTime;
    QDateTime deliveryTime;
    QString transportHeaders;
    QString messageId;
    QString body;
    QString html;
    QByteArray rtf;          // plain RTF; written compressed unless rtfStored
    bool rtfStored = false;  // write the uncompressed ("MELA") form
    bool read = true;
    int importance = 1;      // 0 low, 1 normal, 2 high
    QList<SRecipient> recipients;
    QList<SAttachment> attachments;
    QList<QPair<uint16_t, SValue>> props; // further properties by id
    QList<SNamedProp> named;
};

struct SFolder {
    QString name;
    QString containerClass;
    std::list<SFolder> folders;
    std::list<SMessage> messages;

    SFolder& AddFolder(const QString& folderName, const QString& cls = QStringLiteral("IPF.Note"));
    SMessage& AddMessage();
};

/// Damage for readers' robustness tests; each applies to the first message (or first folder's table).
struct SStoreHostility {
    SNdbHostility pages;
    SLtpHostility ltp;
    bool dataTreeSelfReference = false; // the message's data tree lists itself
    bool forgedDataTreeSize = false;    // the message's XBLOCK claims 16 times its bytes
    bool dataTreeLevelNotFalling = false; // an XXBLOCK that lists data blocks, not XBLOCKs
    bool subnodeSelfReference = false;  // the message's SIBLOCK lists itself
    qint64 truncateAt = -1;             // cut the file at this size
};

/// Collects folders and messages, then writes them as a store. For example:
///     CStoreBuilder b;
///     SMessage& m = b.Top().AddFolder("Inbox").AddMessage();
///     m.subject = "Hello"; m.senderEmail = "a@example.com"; m.body = "Hi";
///     b.Write(path, EStoreLayout::Unicode64, EStoreEncoding::Cyclic);
/// Every write lays the store out afresh, so one builder can be written in several layouts.
class CStoreBuilder
{
public:
    explicit CStoreBuilder(const QString& displayName = QStringLiteral("Personal Folders"));

    /// The folder readers show at the top ("Top of Personal Folders"); add folders under it.
    SFolder& Top() { return m_top; }

    QByteArray Build(EStoreLayout layout, EStoreEncoding encoding, const SStoreHostility& hostility = {}) const;
    bool Write(const QString& path, EStoreLayout layout, EStoreEncoding encoding,
               const SStoreHostility& hostility = {}) const;

    static constexpr uint32_t kNidMessageStore = 0x21;
    static constexpr uint32_t kNidNameMap = 0x61;
    static constexpr uint32_t kNidRootFolder = 0x122;
    static constexpr uint32_t kNidTop = 0x8022;

private:
    QString m_displayName;
    SFolder m_top;
};

} // namespace storewriter
