/*
 * Produces the names an attachment list shows. `SafeListedName` reduces text to one file name of
 * at most 240 UTF-8 bytes, and `ExtensionForType` picks a suffix from a part's media type.
 * `AttachmentNaming` keeps every name handed out, lower-cased, in `m_taken`, shared by `Given` and
 * `Made`; so the order of calls decides which repeat gets " (2)". `ObjectTree` supplies the
 * description and inner-message reads that `PartRules` walks over GMime objects.
 */
#include "mail/AttachmentNames.h"

#include "mail/MimeSupport.h"
#include "mail/PartRules.h"

#include <QMimeDatabase>

namespace mime {

namespace {

constexpr int kMaxNameBytes = 240;   // room for a " (n)" within a file system's 255 bytes
constexpr int kMaxExtensionChars = 16;
constexpr int kMaxDescriptionChars = 80;

int Utf8Size(const QString& text)
{
    return int(text.toUtf8().size());
}

/// Where a name's extension starts (at its last dot, not the first character), else its size.
qsizetype ExtensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 or a suffix longer than 16 characters (dot included) counts as no
    // extension. For example, ".profile" has no extension.
    return dot > 0 && name.size() - dot <= kMaxExtensionChars ? dot : name.size();
}

} // namespace

QString SafeListedName(const QString& text, bool keepPath)
{
    QString name = text;
    if (keepPath) {
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    } else {
        // With no separator, `lastIndexOf` returns −1, and +1 keeps the whole text.
        name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    }
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.isNull(); });
    name = name.trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    if (Utf8Size(name) <= kMaxNameBytes)
        return name;
    const QString extension = name.mid(ExtensionStart(name));
    QString stem = name.left(name.size() - extension.size());
    // Only the stem is shortened, one unit at a time, plus a trailing high surrogate so that no
    // pair is split. A 300-byte ASCII "….pdf" ends with a 236-byte stem.
    while (!stem.isEmpty() && Utf8Size(stem + extension) > kMaxNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

QString ExtensionForType(GMimeContentType* type)
{
    QString suffix;
    if (type) {
        const QString name = QString::fromUtf8(g_mime_content_type_get_media_type(type)) + QLatin1Char('/')
                             + QString::fromUtf8(g_mime_content_type_get_media_subtype(type));
        const QMimeType known = QMimeDatabase().mimeTypeForName(name.toLower());
        if (known.isValid())
            suffix = known.preferredSuffix();
    }
    // An unknown type, a missing type, or a type with no preferred suffix all give ".bin".
    return QLatin1Char('.') + (suffix.isEmpty() ? QStringLiteral("bin") : suffix);
}

QString AttachmentNaming::Given(const QString& name)
{
    // Names are kept lower-cased, so "A.pdf" and "a.pdf" count as the same name.
    m_taken.insert(name.toLower());
    return name;
}

QString AttachmentNaming::Made(const QString& fileName, const QString& description, GMimeContentType* type)
{
    QString name = SafeListedName(fileName, false);
    if (name.isEmpty()) {
        const QString extension = ExtensionForType(type);
        QString said = SafeListedName(description, true).left(kMaxDescriptionChars).trimmed();
        // The extension is added unless the description already ends in it, compared without case.
        if (!said.isEmpty() && !said.endsWith(extension, Qt::CaseInsensitive))
            said += extension;
        // `m_parts` counts only generated names, giving "Part 1.bin", "Part 2.bin", and so on.
        name = said.isEmpty() ? QStringLiteral("Part %1").arg(++m_parts) + extension : said;
    }
    return Unique(name);
}

QString AttachmentNaming::Unique(const QString& name)
{
    QString unique = name;
    const qsizetype dot = ExtensionStart(name);
    // Each try is rebuilt from the original name, so repeats of "a.pdf" become "a (2).pdf" and
    // then "a (3).pdf", never "a (2) (3).pdf".
    for (int n = 2; m_taken.contains(unique.toLower()); ++n)
        unique = name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot);
    m_taken.insert(unique.toLower());
    return unique;
}

QStringList ListedAttachmentNames(GMimeMessage* message)
{
    const ObjectTree tree;
    return message ? PartRules<ObjectTree>(tree).ListedAttachmentNames(g_mime_message_get_mime_part(message))
                   : QStringList();
}

QString ObjectTree::Description(Node n)
{
    // Read as the quick scan reads a field: the first one, unfolded and decoded from its raw value.
    GMimeHeaderList* headers = g_mime_object_get_header_list(n);
    // A missing header list counts as zero headers, which gives an empty description.
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), "Content-Description") != 0)
            continue;
        return RawHeaderText(header).trimmed();
    }
    return QString();
}

ObjectTree::Node ObjectTree::InnerRoot(Node n)
{
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(n));
    // Null when the message part holds no message.
    return inner ? g_mime_message_get_mime_part(inner) : nullptr;
}

} // namespace mime
