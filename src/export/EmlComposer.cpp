// Composing and finishing internet message files through the message objects.
#include "export/EmlComposer.h"

#include "controls/RichText.h"
#include "export/ItemRecords.h"
#include "mail/MessageReading.h"
#include "platform/Guid.h"
#include "platform/WholeFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>

namespace {

// Field names under which header values are written through the message's and parts' Fields
// collections. Compose uses all five; FinishItemMessageFile uses only kMessageDate.
const QString kContentType = QStringLiteral("urn:schemas:mailheader:content-type");
const QString kTransferEncoding = QStringLiteral("urn:schemas:mailheader:content-transfer-encoding");
const QString kContentId = QStringLiteral("urn:schemas:mailheader:content-iD");
const QString kDisposition = QStringLiteral("urn:schemas:mailheader:Content-Disposition");
const QString kMessageDate = QStringLiteral("urn:schemas:httpmail:date");

// Header text as bytes: one byte per character when it is all 8-bit, UTF-8 otherwise, so that a
// character past U+00FF is never cut to its low byte.
QByteArray HeaderBytes(const QString& text)
{
    // For example, "Zoë" stays at one byte per character, while any text holding "€" (U+20AC) is
    // written as UTF-8 as a whole.
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return text.toUtf8();
    return text.toLatin1();
}

// A FILETIME as a UTC date; invalid for 0 or a value out of range.
QDateTime FileTimeToUtc(qint64 fileTime)
{
    // The FILETIME value at the Unix epoch. Subtracting it and dividing by 10000 turns
    // 100-nanosecond ticks into milliseconds, so this value plus 10000 gives one millisecond past
    // the epoch.
    constexpr qint64 kUnixEpochFileTime = 116444736000000000LL;
    // Zero and negative times give an invalid date, which Compose takes as "set no date".
    if (fileTime <= 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch((fileTime - kUnixEpochFileTime) / 10000, QTimeZone::utc());
}

// Why a composition or finishing raised: a file's failure in words, else `what` could not be done.
QString RaisedFailure(const QString& what)
{
    // Rethrows the exception being handled, so this function may only be called from inside a
    // catch handler. Called anywhere else, the throw with no active exception ends the program.
    try {
        throw;
    } catch (const ComError& e) {
        // Only a file error that carries a detail gives its own words. Any other ComError, and any
        // other exception, gives `what`.
        if (e.Error() == E_FILE_ERROR && !e.Detail().isEmpty())
            return e.Detail();
    } catch (...) {
    }
    return what;
}

// Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are not
// doubled again. For example, a"b\c becomes "a\"b\\c".
QString QuotedParameter(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Builds a multipart/mixed message and writes it to a new .mht file in folder. On success it
// returns that path; on failure it returns an empty string and sets `failure`. The header fields
// come from headerText when it reads as a message, and the properties fill in only the headers
// left empty. With appendPerAttachment, the whole message stream is appended to the file after
// each attachment. Without it, the stream is saved once at the end; when that stream cannot be
// got, `fallback` is set and the function returns empty.
QString Compose(const QString& folder, const QString& bodyFile, const QStringList& mimeTypes,
                const QStringList& fileNames, const QStringList& contentIds, const QStringList& filePaths,
                const QString& to, const QString& from, const QString& subject, const QString& headerText,
                quint8 plainText, quint8 utf8, bool appendPerAttachment, qint64 messageTime, const QString& cc,
                const QString& bcc, const QByteArray& bodyCharset, bool& fallback, QString& failure)
{
    // folder is joined to the name as it is, so it must end with a path separator. The GUID gives
    // each call a file name of its own.
    const QString mht = folder + NewGuidString() + QLatin1String(".mht");
    // The header file takes the same GUID name with .eml in place of .mht.
    const QString base = mht.chopped(4);
    try {
        IMessage message = IMessage::Create();
        if (!headerText.isEmpty()) {
            const QString headerFile = base + QLatin1String(".eml");
            // Headers cut short would go out as the message's own.
            if (!WriteWholeFile(headerFile, HeaderBytes(headerText), &failure))
                return QString();
            // Headers that do not read as a message leave the message empty: the properties still
            // give it its sender, recipients and subject.
            if (IMessage loaded = ReadWholeMessageFile(headerFile))
                message = loaded;
            // A loaded message keeps only its headers: its body parts and attachments are deleted.
            // An error while deleting is ignored, and composing goes on with the message as it
            // stands.
            try {
                if (IBodyPart root = message.GetBodyPart())
                    if (IBodyParts parts = root.GetBodyParts())
                        parts.DeleteAll();
                if (IBodyParts attachments = message.GetAttachments())
                    attachments.DeleteAll();
            } catch (...) {
            }
        }

        // A sender that contains a slash is replaced with `from`, as is an empty one in the next
        // check.
        if (message.GetFrom().contains(QLatin1Char('/')))
            message.PutFrom(from);
        if (message.GetFrom().isEmpty())
            message.PutFrom(from);
        // Each header taken from headerText wins; the passed values fill only empty headers.
        if (message.GetSubject().isEmpty())
            message.PutSubject(subject);
        if (message.GetTo().isEmpty())
            message.PutTo(to);
        if (message.GetCC().isEmpty())
            message.PutCC(cc);
        if (message.GetBCC().isEmpty())
            message.PutBCC(bcc);
        // The date is written only when the message has no sent-on time and messageTime converts
        // to a valid date. Update then commits the field.
        if (message.GetSentOn() == 0) {
            const QDateTime date = FileTimeToUtc(messageTime);
            if (date.isValid()) {
                Fields fields = message.GetFields();
                fields.GetItem(kMessageDate).PutValue(date);
                fields.Update();
            }
        }

        // The parts form a tree: the root holds a, and a holds the body part b, then each
        // attachment in turn.
        IBodyPart root = message.GetBodyPart();
        Fields rootFields = root.GetFields();
        rootFields.GetItem(kContentType).PutValue(QStringLiteral("multipart/mixed"));
        rootFields.Update();

        IBodyPart a = root.AddBodyPart(-1);
        IBodyPart b = a.AddBodyPart(-1);
        Fields bodyFields = b.GetFields();
        // utf8 wins over bodyCharset. For example, utf8 = 0 with bodyCharset "iso-8859-1" gives
        // text/html;charset="iso-8859-1", and with both empty no charset is named.
        QString type = plainText ? QStringLiteral("text/plain") : QStringLiteral("text/html");
        if (utf8)
            type += QStringLiteral(";charset=\"utf-8\"");
        else if (!bodyCharset.isEmpty())
            type += QStringLiteral(";charset=") + QuotedParameter(QString::fromLatin1(bodyCharset));
        bodyFields.GetItem(kContentType).PutValue(type);
        bodyFields.GetItem(kTransferEncoding).PutValue(QStringLiteral("quoted-printable"));
        bodyFields.Update();
        // The body file is loaded through the part's decoded stream and flushed before any
        // attachment is added.
        Stream body = b.GetDecodedContentStream();
        body.LoadFromFile(bodyFile);
        body.Flush();

        // The lists are read in parallel, and filePaths sets the count. value(i) gives an empty
        // string where mimeTypes, fileNames or contentIds is shorter than filePaths.
        for (int i = 0; i <= filePaths.size() - 1; ++i) {
            try {
                const QString name = fileNames.value(i);
                const QString id = contentIds.value(i);
                IBodyPart part = a.AddBodyPart(-1);
                Fields fields = part.GetFields();
                fields.GetItem(kContentType).PutValue(mimeTypes.value(i));
                fields.GetItem(kTransferEncoding).PutValue(QStringLiteral("base64"));
                // Falls back to the file name when no content id was given.
                fields.GetItem(kContentId).PutValue(id.isEmpty() ? name : id);
                fields.GetItem(kDisposition).PutValue(QLatin1String("attachment; filename=") + QuotedParameter(name));
                fields.Update();
                Stream content = part.GetDecodedContentStream();
                content.LoadFromFile(filePaths.at(i));
                content.Flush();
                QString appendFailure;
                // An append failure is raised as a file error, so the handler below passes it on
                // and the message fails.
                if (appendPerAttachment && !AppendStreamToFile(folder, mht, message.GetStream(), &appendFailure))
                    throw ComError(E_FILE_ERROR, "Stream", appendFailure);
            } catch (const ComError& e) {
                // An attachment whose file cannot be read or appended whole fails the message: it is
                // never left out without a word.
                if (e.Error() == E_FILE_ERROR)
                    throw;
                // Any other error in per-attachment mode stops adding attachments. In whole mode,
                // the failing attachment is skipped and the loop goes on to the next one.
                if (appendPerAttachment)
                    break;
            } catch (...) {
                if (appendPerAttachment)
                    break;
            }
        }

        // In whole mode, failing to get the stream returns with `fallback` set and no failure
        // text. ComposeMimeFile then composes again in per-attachment mode.
        if (!appendPerAttachment) {
            Stream whole;
            try {
                whole = message.GetStream();
            } catch (...) {
                fallback = true;
                return QString();
            }
            // Any failure to save is caught below, which removes the file.
            whole.SaveToFile(mht, adSaveCreateOverWrite);
        }
        // In per-attachment mode with no attachments, nothing is ever appended, so the returned
        // path may name no file. ComposeMimeFile checks for this on its fallback path.
        return mht;
    } catch (...) {
        // Sets the failure text from the exception being handled.
        failure = RaisedFailure(QStringLiteral("the message could not be composed"));
    }
    // A file begun for a message that failed is no message.
    QFile::remove(mht);
    return QString();
}

} // namespace

// Composes in the asked mode and, when the whole stream could not be got, composes again appending
// per attachment. `unused` is ignored. `failure` is written only when the result is empty, and is
// never left blank in that case.
QString ComposeMimeFile(const QString& folder, const QString& bodyFile, const QStringList& mimeTypes,
                        const QStringList& fileNames, const QStringList& contentIds, const QStringList& filePaths,
                        const QString& unused, const QString& to, const QString& from, const QString& subject,
                        const QString& headerText, quint8 plainText, quint8 utf8, quint8 appendPerAttachment,
                        qint64 messageTime, const QString& cc, const QString& bcc, const QByteArray& bodyCharset,
                        QString* failure)
{
    Q_UNUSED(unused);
    bool fallback = false;
    QString why;
    const QString path = Compose(folder, bodyFile, mimeTypes, fileNames, contentIds, filePaths, to, from, subject,
                                 headerText, plainText, utf8, appendPerAttachment != 0, messageTime, cc, bcc,
                                 bodyCharset, fallback, why);
    QString appended;
    if (fallback) {
        // The whole message could not be streamed at once: keep it as it stood after each attachment.
        bool again = false;
        // The second try writes under a new GUID name. Its own flag is never set, since only whole
        // mode sets it.
        appended = Compose(folder, bodyFile, mimeTypes, fileNames, contentIds, filePaths, to, from, subject,
                           headerText, plainText, utf8, true, messageTime, cc, bcc, bodyCharset, again, why);
        // A path with no file behind it, as in the no-attachment case, counts as a failure.
        if (!appended.isEmpty() && !QFileInfo::exists(appended)) {
            why = QStringLiteral("the message could not be composed");
            appended.clear();
        }
    }
    // After a fallback, the first call's empty path is dropped in favour of the second call's
    // result.
    const QString result = fallback ? appended : path;
    if (result.isEmpty() && failure)
        *failure = why.isEmpty() ? QStringLiteral("the message could not be composed") : why;
    return result;
}

// Removes the tags and adds nothing between records. For example, "<ITEM>a</ITEM><ITEM>b</ITEM>"
// becomes "ab".
QString ItemRecordsToText(const QString& itemText)
{
    QString text = itemText;
    text.remove(QLatin1String("<ITEM>"));
    text.remove(QLatin1String("</ITEM>"));
    return text;
}

// Text outside records is escaped as it stands, including a stray closing tag. An opening tag with
// no close makes the rest of the text the last paragraph. For example, "x<ITEM>a&b</ITEM>" becomes
// "x<p>a&amp;b</p>".
QString ItemRecordsToHtml(const QString& itemText)
{
    // Each record's content is escaped on its own; only the record tags become markup.
    QString html;
    qsizetype pos = 0;
    const QLatin1String open("<ITEM>");
    const QLatin1String close("</ITEM>");
    while (pos < itemText.size()) {
        const qsizetype start = itemText.indexOf(open, pos);
        if (start < 0) {
            html += itemText.mid(pos).toHtmlEscaped();
            break;
        }
        html += itemText.mid(pos, start - pos).toHtmlEscaped();
        const qsizetype contentStart = start + open.size();
        const qsizetype end = itemText.indexOf(close, contentStart);
        const qsizetype contentEnd = end < 0 ? itemText.size() : end;
        html += QLatin1String("<p>") + itemText.mid(contentStart, contentEnd - contentStart).toHtmlEscaped()
                + QLatin1String("</p>");
        pos = end < 0 ? itemText.size() : end + close.size();
    }
    return html;
}

// Rewrites a message file in place. It prefixes the subject with kindWord, sets the date from
// itemTime, and can replace the body with the text of an RTF file. The item's records then become
// the body, or are added after the body already there. It returns false with a reason, leaving the
// old file, when reading or writing fails.
bool FinishItemMessageFile(const QString& folder, const QString& messageFile, const QString& itemText,
                           CRichText* richText, const QString& rtfBodyFile, qint64 itemTime, const QString& kindWord,
                           QString* failure)
{
    const auto fail = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return false;
    };
    const QString records = FormatItemRecords(itemText);
    const QString fresh = messageFile + QLatin1String(".new");
    try {
        IMessage message = ReadWholeMessageFile(messageFile);
        if (!message)
            return fail(QStringLiteral("%1 could not be read as a message").arg(messageFile));
        // No space is added after the colon. For example, kindWord "Contact" and subject "Ann"
        // give "Contact:Ann".
        message.PutSubject(kindWord + QLatin1Char(':') + message.GetSubject());
        if (Fields fields = message.GetFields()) {
            try {
                // A failure to set the date is ignored, and the rest of the message is still
                // finished.
                if (Field date = fields.GetItem(kMessageDate)) {
                    date.put_Value(FileTimeToDate(itemTime));
                    fields.Update();
                }
            } catch (...) {
            }
        }

        // Both an RTF file and a rich-text control are needed. The control turns the RTF into
        // plain text, and that text becomes the text body and the HTML body (one escaped
        // paragraph, or empty when the text is only blank).
        if (!rtfBodyFile.isEmpty() && richText) {
            QString why;
            const QString rtf = ReadWholeTextFile(rtfBodyFile, &why);
            // A read failure is judged by the reason given, not by an empty result, so an empty
            // RTF file is taken as an empty body.
            if (!why.isEmpty())
                return fail(why);
            richText->SetTextRTF(rtf);
            const QString text = richText->GetText();
            message.put_HTMLBody(ClearBlankText(text).isEmpty()
                                     ? QString()
                                     : QLatin1String("<html><body><p>") + text.toHtmlEscaped()
                                           + QLatin1String("</p></body></html>"));
            message.put_TextBody(text);
        }

        const QString textBody = message.GetTextBody();
        const QString htmlBody = message.GetHTMLBody();
        const bool hasBody = !ClearBlankText(textBody).isEmpty() || !ClearBlankText(htmlBody).isEmpty();
        // When there is no body that is more than blank, the records alone become both bodies.
        if (!hasBody) {
            message.put_HTMLBody(QLatin1String("<html><body>") + ItemRecordsToHtml(records)
                                 + QLatin1String("</body></html>"));
            message.put_TextBody(ItemRecordsToText(records));
        } else {
            QString why;
            // ExtraInformation.txt is joined to folder as it is, so folder must end with a
            // separator. A failed write stops the message before it is saved.
            if (!WriteWholeFile(folder + QLatin1String("ExtraInformation.txt"), ItemRecordsToText(records).toUtf8(), &why))
                return fail(why);
            // The records follow the message's own body, in both forms.
            if (!textBody.isEmpty() || htmlBody.isEmpty())
                message.put_TextBody(textBody + QLatin1String("\r\n\r\n") + ItemRecordsToText(records));
            // The records go before the last </body>, matched in any case; when there is none,
            // they are appended at the end of the HTML.
            if (!htmlBody.isEmpty()) {
                QString html = htmlBody;
                const QString added = QLatin1String("<hr>") + ItemRecordsToHtml(records);
                const qsizetype end = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
                if (end >= 0)
                    html.insert(end, added);
                else
                    html += added;
                message.put_HTMLBody(html);
            }
        }

        // Written beside the file first, so that a failed write leaves the old file in place.
        const QString before = messageFile + QLatin1Char('_');
        // A failed save throws, and the handler below removes the .new file.
        message.GetStream().SaveToFile(fresh, adSaveCreateOverWrite);
        // Any copy left by an earlier run is removed first, since renaming onto an existing name
        // need not succeed everywhere. After success, the previous file stays behind under the
        // name with '_' added.
        QFile::remove(before);
        const QByteArray nativeFile = QFile::encodeName(messageFile);
        // Step one moves the old file aside. If it fails, the new file is dropped and the old one
        // stays where it was.
        if (::rename(nativeFile.constData(), QFile::encodeName(before).constData()) != 0) {
            // errno is read at once, before the next calls can change it.
            const int error = errno;
            QFile::remove(fresh);
            return fail(FileWriteFailure(messageFile, error));
        }
        // Step two puts the new file in place. If it fails, the old file is moved back.
        if (::rename(QFile::encodeName(fresh).constData(), nativeFile.constData()) != 0) {
            const int error = errno;
            QFile::rename(before, messageFile);
            QFile::remove(fresh);
            return fail(FileWriteFailure(messageFile, error));
        }
        return true;
    } catch (...) {
        QFile::remove(fresh);
        return fail(RaisedFailure(QStringLiteral("the item's message could not be finished")));
    }
}

namespace {

// Lines up to each LF, each cut at its first NUL, joined again with their line breaks.
template <typename Unit>
QString JoinLines(const Unit* units, qsizetype count, bool utf16)
{
    // For example, the units "ab", NUL, "x", LF, "cd" give "ab\ncd". A final LF ends the loop with
    // the text ending in '\n'.
    QString text;
    qsizetype lineStart = 0;
    while (lineStart < count) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < count && units[lineEnd] != Unit('\n'))
            ++lineEnd;
        qsizetype cut = lineStart;
        while (cut < lineEnd && units[cut] != Unit(0))
            ++cut;
        // UTF-16 units are taken as they are; bytes are read as Latin-1.
        if (utf16)
            text += QString(reinterpret_cast<const QChar*>(units + lineStart), cut - lineStart);
        else
            text += QString::fromLatin1(reinterpret_cast<const char*>(units + lineStart), cut - lineStart);
        if (lineEnd < count)
            text += QLatin1Char('\n');
        lineStart = lineEnd + 1;
    }
    return text;
}

} // namespace

// Decodes the file two ways: as little-endian UTF-16 (with CR kept), and as bytes with CRLF turned
// into LF. It returns the longer result, and the UTF-16 one on a tie. For example, the bytes of
// "hi\r\n" give two UTF-16 units with no LF, against "hi\n" as bytes, so the bytes win. The bytes
// 68 00 69 00 give "h" (cut at the NUL) against "hi" as UTF-16, so UTF-16 wins.
QString ReadWholeTextFile(const QString& path, QString* failure)
{
    const std::optional<QByteArray> read = ReadWholeFile(path, failure);
    if (!read)
        return QString();
    const QByteArray& bytes = *read;

    // An odd last byte has no pair and is left out of the UTF-16 reading.
    QList<char16_t> units(bytes.size() / 2);
    for (qsizetype i = 0; i < units.size(); ++i)
        units[i] = char16_t(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8));
    const QString wide = JoinLines(units.constData(), units.size(), true);

    QByteArray narrowBytes = bytes;
    narrowBytes.replace("\r\n", "\n");
    const QString narrow = JoinLines(narrowBytes.constData(), narrowBytes.size(), false);
    // narrow wins only when strictly longer.
    return narrow.size() > wide.size() ? narrow : wide;
}
