/*
 * Writes a message as a compound item file through libgsf. WriteMsgFile creates a fresh part file
 * beside the target and lets CMsgFileLayout fill the compound file. It then flushes, closes and
 * renames the part file over the target, unlinking it on any failure. CMsgFileLayout first
 * collects every named property of the message tree and writes the name-id storage. It then
 * recursively writes the message's property stream, value streams, recipient and attachment
 * storages and any embedded message, stopping at the first failure and keeping only that error
 * text.
 */
#include "store/writer/MsgWriter.h"

#include "mail/GObjectRef.h"
#include "store/writer/MsgFormat.h"
#include "store/writer/MsgNameMap.h"
#include "store/writer/MsgProperties.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <mutex>
#include <unistd.h>

namespace storewriter {

using namespace msgformat;

namespace {

/// Begins every part-file's name: hidden, and this writer's own.
constexpr char kPartFileMark[] = ".tabrix-msg-part-";
/// The longest tail after a part-file's prefix: a 64-bit number in base 36.
constexpr qsizetype kPartTailMaxLength = 13;

/// Values are handed to the compound file in pieces of this size, so none is copied whole.
constexpr qint64 kWriteChunk = 1 << 20;
/// A value's size must fit the property stream's 32-bit size field, with room for a string's NUL.
constexpr qint64 kMaxValueSize = 0xFFFFFFF0LL;

enum class EStorageForm { Top, Embedded, Subobject };

// gsf_init must run before any gsf object is made, and call_once runs it exactly once even when
// several threads write files at the same time.
void EnsureGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

/// Writes the storages and streams of one item file into an open compound file; the first failure
/// stops the writing and is kept as the reason.
class CMsgFileLayout
{
public:
    explicit CMsgFileLayout(const QString& path) : m_path(path) {}

    bool WriteTop(GsfOutfile* root, const SMessage& m);
    QString Error() const { return m_error; }

private:
    bool WriteMessage(GsfOutfile* storage, const SMessage& m, EStorageForm form);
    bool WriteObject(GsfOutfile* storage, const QList<SMsgProp>& props, EStorageForm form,
                     int recipients, int attachments);
    bool WriteStream(GsfOutfile* parent, const QString& name, const QByteArray& bytes);
    bool WriteStorage(GsfOutfile* parent, const QString& name, bool isMessage,
                      const std::function<bool(GsfOutfile*)>& fill);
    bool WriteNameMap(GsfOutfile* root);
    bool Fail(const QString& what, GsfOutput* output = nullptr);

    QString m_path;
    CMsgNameMap m_names;
    QString m_error;
};

bool CMsgFileLayout::Fail(const QString& what, GsfOutput* output)
{
    // Only the first failure is kept. Later failures, often caused by the first, return false
    // without replacing it.
    if (!m_error.isEmpty())
        return false;
    const GError* gerr = output ? gsf_output_error(output) : nullptr;
    // The reason prefers the gsf output's own error, then errno, then a generic text. Callers
    // clear errno before writing so that a stale value is not reported.
    const QString reason = gerr && gerr->message ? QString::fromUtf8(gerr->message)
                           : errno ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QStringLiteral("write failed");
    m_error = QStringLiteral("Cannot write \"%1\" (%2): %3").arg(m_path, what, reason);
    return false;
}

bool CMsgFileLayout::WriteStream(GsfOutfile* parent, const QString& name, const QByteArray& bytes)
{
    auto out = GObjectRef<GsfOutput>::Adopt(gsf_outfile_new_child(parent, name.toLatin1().constData(), FALSE));
    if (!out.get())
        return Fail(name, GSF_OUTPUT(parent));
    errno = 0;
    // Writes in 1 MiB pieces, so a 2.5 MiB value takes three writes of 1, 1 and 0.5 MiB. An empty
    // value skips the loop and creates an empty stream.
    for (qint64 at = 0; at < bytes.size(); at += kWriteChunk) {
        const qint64 n = std::min(kWriteChunk, bytes.size() - at);
        if (!gsf_output_write(out.get(), size_t(n), reinterpret_cast<const guint8*>(bytes.constData() + at)))
            return Fail(name, out.get());
    }
    if (!gsf_output_close(out.get()))
        return Fail(name, out.get());
    return true;
}

bool CMsgFileLayout::WriteStorage(GsfOutfile* parent, const QString& name, bool isMessage,
                                  const std::function<bool(GsfOutfile*)>& fill)
{
    auto dir = GObjectRef<GsfOutfile>::Adopt(GSF_OUTFILE(gsf_outfile_new_child(parent, name.toLatin1().constData(), TRUE)));
    if (!dir.get())
        return Fail(name, GSF_OUTPUT(parent));
    if (isMessage)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(dir.get()),
                                       reinterpret_cast<const guint8*>(GuidLe(kMessageClassId).constData()));
    // The storage is closed whether or not fill succeeded, and the fill result is what gets
    // returned. A close failure records its message only if none is kept yet.
    const bool filled = fill(dir.get());
    if (!gsf_output_close(GSF_OUTPUT(dir.get())))
        return Fail(name, GSF_OUTPUT(dir.get()));
    return filled;
}

bool CMsgFileLayout::WriteObject(GsfOutfile* storage, const QList<SMsgProp>& props, EStorageForm form,
                                 int recipients, int attachments)
{
    QByteArray stream;
    // Every object's header starts with 8 zero bytes. Top and embedded messages add the next
    // recipient id, next attachment id and both counts, and the top message adds 8 more zero
    // bytes. This gives the 8, 24 and 32 header sizes.
    PutLe(stream, 0, 8);
    if (form != EStorageForm::Subobject) {
        PutLe(stream, uint64_t(recipients), 4);  // next recipient id
        PutLe(stream, uint64_t(attachments), 4); // next attachment id
        PutLe(stream, uint64_t(recipients), 4);
        PutLe(stream, uint64_t(attachments), 4);
    }
    if (form == EStorageForm::Top)
        PutLe(stream, 0, 8);
    for (const SMsgProp& p : props) {
        PutLe(stream, p.tag, 4);
        PutLe(stream, kPropertyFlags, 4);
        if (p.form == SMsgProp::Inline) {
            // Inline slots are always 8 bytes: a 1-byte boolean is padded with 7 zeros, and longer
            // input is cut to 8.
            QByteArray value = p.bytes.left(8);
            value.append(QByteArray(8 - value.size(), '\0'));
            stream.append(value);
            continue;
        }
        // The size is checked while the property stream is still being built, so an oversized
        // value fails before any value stream of this object is created.
        if (p.form == SMsgProp::Stream && p.StreamBytes().size() > kMaxValueSize) {
            m_error = QStringLiteral("Cannot write \"%1\": a value of %2 bytes is larger than an Outlook item file can hold")
                          .arg(m_path)
                          .arg(p.StreamBytes().size());
            return false;
        }
        PutLe(stream, p.RecordedSize(), 4);
        PutLe(stream, 0, 4);
    }
    // Value streams are written first and the property stream last, each named from the property's
    // tag. Multi-valued properties add an -XXXXXXXX suffix per item index.
    for (const SMsgProp& p : props) {
        if (p.form == SMsgProp::Stream && !WriteStream(storage, SubstgName(p.tag), p.StreamBytes()))
            return false;
        if (p.form == SMsgProp::MultiValue) {
            if (!WriteStream(storage, SubstgName(p.tag), p.bytes))
                return false;
            for (int i = 0; i < p.items.size(); ++i)
                if (!WriteStream(storage, SubstgItemName(p.tag, i), p.items[i]))
                    return false;
        }
    }
    return WriteStream(storage, kPropertiesStream, stream);
}

bool CMsgFileLayout::WriteMessage(GsfOutfile* storage, const SMessage& m, EStorageForm form)
{
    if (!WriteObject(storage, MsgMessageProps(m, m_names), form, int(m.recipients.size()), int(m.attachments.size())))
        return false;
    for (int i = 0; i < m.recipients.size(); ++i) {
        const auto fill = [&](GsfOutfile* dir) {
            return WriteObject(dir, MsgRecipientProps(m.recipients[i], i), EStorageForm::Subobject, 0, 0);
        };
        if (!WriteStorage(storage, RecipientStorageName(i), false, fill))
            return false;
    }
    for (int i = 0; i < m.attachments.size(); ++i) {
        const SAttachment& a = m.attachments[i];
        const auto fill = [&](GsfOutfile* dir) {
            if (!WriteObject(dir, MsgAttachmentProps(a, i), EStorageForm::Subobject, 0, 0))
                return false;
            if (!a.embedded)
                return true;
            // An embedded message gets a nested storage named from the object tag (0x3701 << 16 |
            // 0x000D). That storage is marked with the message class id and written with the
            // embedded header form.
            return WriteStorage(dir, SubstgName(0x3701000D), true, [&](GsfOutfile* inner) {
                return WriteMessage(inner, *a.embedded, EStorageForm::Embedded);
            });
        };
        if (!WriteStorage(storage, AttachmentStorageName(i), false, fill))
            return false;
    }
    return true;
}

bool CMsgFileLayout::WriteNameMap(GsfOutfile* root)
{
    return WriteStorage(root, kNameIdStorage, false, [&](GsfOutfile* dir) {
        const QMap<QString, QByteArray> streams = m_names.Streams();
        for (auto it = streams.cbegin(); it != streams.cend(); ++it)
            if (!WriteStream(dir, it.key(), it.value()))
                return false;
        return true;
    });
}

bool CMsgFileLayout::WriteTop(GsfOutfile* root, const SMessage& m)
{
    // Collect walks the whole tree up front, so ids are final before any property stream is built.
    // The count is checked before anything is written.
    m_names.Collect(m);
    if (m_names.Count() > CMsgNameMap::kMaxNames) {
        m_error = QStringLiteral("Cannot write \"%1\": %2 named properties are more than an Outlook item file can hold")
                      .arg(m_path)
                      .arg(m_names.Count());
        return false;
    }
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root),
                                   reinterpret_cast<const guint8*>(GuidLe(kMessageClassId).constData()));
    return WriteNameMap(root) && WriteMessage(root, m, EStorageForm::Top);
}

// Reads errno at call time, so callers must take it before close or unlink can change it.
QString SystemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QByteArray MsgPartFilePrefix(const QString& path, const QString& runMark)
{
    // A hash keeps the name short whatever the target's, and free of anything but hex digits.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(runMark.toUtf8());
    // The NUL between the parts keeps run mark "ab" with file "c" apart from "a" with "bc". The 32
    // hex characters keep 128 bits of the hash.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QFileInfo(path).fileName().toUtf8());
    return QByteArray(kPartFileMark) + hash.result().toHex().left(32) + '-';
}

bool IsMsgPartFileName(const QByteArray& name, const QByteArray& prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QByteArrayView tail = QByteArrayView(name).sliced(prefix.size());
    // A tail of 1 to 13 digits or lowercase letters matches what QByteArray::number gives for a
    // 64-bit value in base 36, whose largest value has 13 digits.
    return !tail.isEmpty() && tail.size() <= kPartTailMaxLength
           && std::all_of(tail.begin(), tail.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool WriteMsgFile(const QString& path, const SMessage& message, QString* error, const QString& runMark)
{
    EnsureGsf();
    QString reason;
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };

    // Written beside the target under a passing name, and given the target's name once whole, as
    // the message files of the other roads are (without a sync of its own for every file). The
    // passing name is new, never a file or link that stands there.
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    // The prefix keeps the target's directory, so the later rename stays within one directory.
    // With no slash, left(0) is empty and the part file is made relative to the working directory.
    const QByteArray prefix = target.left(slash + 1) + MsgPartFilePrefix(path, runMark);
    QByteArray passing;
    int fd = -1;
    // Up to 16 random names are tried, and only EEXIST leads to another try; any other error stops
    // at once. O_EXCL with O_NOFOLLOW refuses any existing file or link at the name.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        passing = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(passing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(QStringLiteral("Cannot create \"%1\": %2").arg(path, SystemReason()));
    FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        reason = SystemReason();
        ::close(fd);
        ::unlink(passing.constData());
        return fail(QStringLiteral("Cannot create \"%1\": %2").arg(path, reason));
    }

    CMsgFileLayout layout(path);
    bool ok = true;
    {
        // With keep-open set, closing the sink leaves the FILE open, so the flush and fclose below
        // still apply to it. The block ends both gsf references before that.
        auto sink = GObjectRef<GsfOutput>::Adopt(gsf_output_stdio_new_FILE(path.toLocal8Bit().constData(), stream, TRUE));
        auto root = GObjectRef<GsfOutfile>::Adopt(sink ? gsf_outfile_msole_new(sink.get()) : nullptr);
        if (!root) {
            ok = false;
            reason = QStringLiteral("Cannot create \"%1\": the compound file could not be started").arg(path);
        } else {
            ok = layout.WriteTop(root.get(), message);
            errno = 0;
            // Closing the root writes the directory and allocation tables and closes the sink.
            if (!gsf_output_close(GSF_OUTPUT(root.get())) && ok) {
                ok = false;
                const GError* gerr = gsf_output_error(sink.get());
                if (!gerr)
                    gerr = gsf_output_error(GSF_OUTPUT(root.get()));
                reason = QStringLiteral("Cannot write \"%1\": %2")
                             .arg(path, gerr && gerr->message ? QString::fromUtf8(gerr->message) : SystemReason());
            }
            // When the layout failed, its kept error becomes the reason. A root close error set
            // above takes effect only if the layout had succeeded.
            if (!ok && reason.isEmpty())
                reason = layout.Error();
        }
    }
    errno = 0;
    // Buffered bytes are flushed and the stream's error flag checked even after a failed write.
    // fclose runs in every case so the descriptor is released.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        if (ok)
            reason = QStringLiteral("Cannot write \"%1\": %2").arg(path, SystemReason());
        ok = false;
    }
    if (std::fclose(stream) != 0 && ok) {
        reason = QStringLiteral("Cannot write \"%1\": %2").arg(path, SystemReason());
        ok = false;
    }
    // The part file takes the target's name only when every step succeeded, and rename replaces an
    // existing target in one step.
    if (ok && ::rename(passing.constData(), target.constData()) != 0) {
        reason = QStringLiteral("Cannot write \"%1\": %2").arg(path, SystemReason());
        ok = false;
    }
    // Any failure, including a failed rename, removes the part file so no partial file stays
    // beside the target.
    if (!ok) {
        ::unlink(passing.constData());
        return fail(reason);
    }
    return true;
}

} // namespace storewriter
