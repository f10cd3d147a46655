#pragma once
// @short Which parts of a message are its plain and HTML bodies and which are its attachments:
// the rules written once over any tree of parts (the parsed message objects, or a quick scan of
// the message's bytes).
//
// A tree type provides a cheap node handle `Node` (default-constructed = none) and:
//   bool IsMultipart(Node), IsSigned(Node), IsEncrypted(Node), IsPart(Node), IsMessagePart(Node)
//   GMimeContentType* Type(Node)                    (never null for a node)
//   GMimeContentDisposition* Disposition(Node)      (null without a Content-Disposition)
//   const char* ContentId(Node)                     (null without one)
//   QString Description(Node)                       (the decoded Content-Description; empty without one)
//   int Count(Node); Node Child(Node, int)
//   Node InnerRoot(Node)                            (an attached message's own root part, or none)

#include <QByteArray>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>
#include "mail/AttachmentNames.h"

#include <gmime/gmime.h>
#include <vector>

namespace mime {

/// Deepest nesting that the walks over a message follow.
inline constexpr int kMaxDepth = 64;

/// The parsed message objects as a tree of parts.
struct ObjectTree
{
    using Node = GMimeObject*;
    static bool IsMultipart(Node n) { return GMIME_IS_MULTIPART(n); }
    static bool IsSigned(Node n) { return GMIME_IS_MULTIPART_SIGNED(n); }
    static bool IsEncrypted(Node n) { return GMIME_IS_MULTIPART_ENCRYPTED(n); }
    static bool IsPart(Node n) { return GMIME_IS_PART(n); }
    static bool IsMessagePart(Node n) { return GMIME_IS_MESSAGE_PART(n); }
    static GMimeContentType* Type(Node n) { return g_mime_object_get_content_type(n); }
    static GMimeContentDisposition* Disposition(Node n) { return g_mime_object_get_content_disposition(n); }
    static const char* ContentId(Node n) { return g_mime_object_get_content_id(n); }
    static int Count(Node n) { return g_mime_multipart_get_count(GMIME_MULTIPART(n)); }
    static Node Child(Node n, int i) { return g_mime_multipart_get_part(GMIME_MULTIPART(n), i); }
    static QString Description(Node n);
    static Node InnerRoot(Node n);
};

/// File name of a part: Content-Disposition filename, else Content-Type name (both decoded).
inline QString FileNameOf(GMimeContentDisposition* disposition, GMimeContentType* type)
{
    const char* name = disposition ? g_mime_content_disposition_get_parameter(disposition, "filename") : nullptr;
    if ((!name || !*name) && type)
        name = g_mime_content_type_get_parameter(type, "name");
    return name ? QString::fromUtf8(name).trimmed() : QString();
}

/// Picture types the preview's browser draws from bytes of their kind, whatever the part calls them:
/// PNG, JPEG, GIF, WebP, BMP, ICO and AVIF, by their registered names and those senders commonly use.
inline constexpr const char* kDrawnRasterSubtypes[] = {
    "png", "x-png", "apng", "jpeg", "jpg", "pjpeg", "gif", "webp", "bmp", "x-bmp", "x-ms-bmp",
    "x-icon", "vnd.microsoft.icon", "ico", "avif"};

/// A picture type the preview's browser draws: the raster kinds above and SVG, which it draws only
/// under its own type. A picture of any other type (TIFF, the portable bitmaps, XBM, JPEG XL, ...)
/// is listed, never drawn.
inline bool IsDrawnPictureType(GMimeContentType* type)
{
    if (!type || !g_mime_content_type_is_type(type, "image", "*"))
        return false;
    const char* subtype = g_mime_content_type_get_media_subtype(type);
    if (!subtype)
        return false;
    if (g_ascii_strcasecmp(subtype, "svg+xml") == 0)
        return true;
    for (const char* drawn : kDrawnRasterSubtypes)
        if (g_ascii_strcasecmp(subtype, drawn) == 0)
            return true;
    return false;
}

/// Whether a file name's extension says a picture that the browser does not draw from a part of
/// the generic type (application/octet-stream): any picture but the raster kinds above.
inline bool NameSaysUndrawnPicture(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QString type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    if (!type.startsWith(QLatin1String("image/")))
        return false;
    for (const char* drawn : kDrawnRasterSubtypes)
        if (QStringView(type).mid(6).compare(QLatin1String(drawn), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

template <class Tree>
class PartRules
{
public:
    using Node = typename Tree::Node;

    explicit PartRules(const Tree& tree) : t(tree) {}

    QString FileName(Node n) const { return FileNameOf(t.Disposition(n), t.Type(n)); }

    /// The message's own plain or HTML body part below `root`, or none.
    Node FindBody(Node root, bool html) const { return Find(root, html, 0); }

    /// The parts a reader calls attachments, in message order (named or not; never the bodies).
    std::vector<Node> Attachments(Node root) const
    {
        std::vector<Node> out;
        if (root)
            Collect(root, FindBody(root, false), FindBody(root, true), false, 0, out);
        return out;
    }

    struct Listed
    {
        Node node;
        QString name;
    };

    /// What the attachment list shows: the named attachments in message order, then, in the order
    /// they stand, every attachment without a name that is marked as one or that the page does not
    /// show where it stands, and the attachments of each attached message without a name (which the
    /// page shows, while the files it carries would be found nowhere), under names made from what
    /// each part says and unique within the message.
    std::vector<Listed> ListedAttachments(Node root) const
    {
        std::vector<Listed> out;
        std::vector<Node> unnamed;
        AttachmentNaming naming;
        if (root)
            for (Node n : Attachments(root)) {
                if (const QString name = FileName(n); !name.isEmpty())
                    out.push_back({n, naming.Given(name)});
                else
                    Unlisted(n, 0, unnamed);
            }
        // Made after every given name is known, so that a made-up name never takes a given one.
        for (Node n : unnamed)
            out.push_back({n, naming.Made(FileName(n), t.Description(n), t.Type(n))});
        return out;
    }

    /// The names of ListedAttachments(), in its order.
    QStringList ListedAttachmentNames(Node root) const
    {
        QStringList names;
        for (const Listed& listed : ListedAttachments(root))
            names.append(listed.name);
        return names;
    }

    // What the page shows where it stands. With the names of Attachments(), every picture and every
    // attached message is either shown or listed.

    /// The index of a multipart/related's root part; -1 when it has no parts.
    int RelatedRoot(Node mp) const { return RelatedRootIndex(mp); }

    /// The alternative a reader shows: the richest holding an HTML body, else a plain one, else the last.
    Node PreferredAlternative(Node mp) const
    {
        const int count = t.Count(mp);
        for (const bool html : {true, false})
            for (int i = count - 1; i >= 0; --i)
                if (Find(t.Child(mp, i), html, 1))
                    return t.Child(mp, i);
        return count > 0 ? t.Child(mp, count - 1) : Node();
    }

    /// A leaf shown as text: text (or a report's status or returned headers) that is no
    /// attachment and, when it has a name, is marked inline; else it is a file sent along.
    bool ShownAsText(Node n) const
    {
        if (!t.IsPart(n) || HasDisposition(n, "attachment") || (!HasDisposition(n, "inline") && !FileName(n).isEmpty()))
            return false;
        GMimeContentType* type = t.Type(n);
        if (g_mime_content_type_is_type(type, "text", "*"))
            return true;
        for (const char* report : {"delivery-status", "global-delivery-status", "disposition-notification",
                                   "global-disposition-notification", "feedback-report", "global-headers"})
            if (g_mime_content_type_is_type(type, "message", report))
                return true;
        return false;
    }

    /// A picture drawn where it stands: one the browser draws, unless it is a named attachment,
    /// which the list shows instead.
    bool DrawnAsPicture(Node n) const
    {
        return t.IsPart(n) && IsDrawnPictureType(t.Type(n))
               && (!HasDisposition(n, "attachment") || FileName(n).isEmpty());
    }

    /// A picture the browser cannot draw: by its type, or for a part of the generic type, which
    /// careless senders give pictures too, by what its name says.
    bool UndrawnPicture(Node n) const
    {
        if (!t.IsPart(n))
            return false;
        GMimeContentType* type = t.Type(n);
        if (g_mime_content_type_is_type(type, "image", "*"))
            return !IsDrawnPictureType(type);
        return g_mime_content_type_is_type(type, "application", "octet-stream") && NameSaysUndrawnPicture(FileName(n));
    }

    /// An attached message shown where it stands: one without a name, which the list cannot show.
    bool ShownAsMessage(Node n) const { return t.IsMessagePart(n) && FileName(n).isEmpty(); }

private:
    /// The parts that `n`, an attachment without a name, adds to the list.
    void Unlisted(Node n, int depth, std::vector<Node>& out) const
    {
        if (t.IsMessagePart(n)) {
            Node inner = depth < kMaxDepth ? t.InnerRoot(n) : Node();
            if (inner)
                for (Node m : Attachments(inner)) {
                    if (FileName(m).isEmpty())
                        Unlisted(m, depth + 1, out);
                    else
                        out.push_back(m);
                }
            return;
        }
        if (HasDisposition(n, "attachment") || !(ShownAsText(n) || DrawnAsPicture(n)))
            out.push_back(n);
    }

    bool HasDisposition(Node n, const char* which) const
    {
        GMimeContentDisposition* d = t.Disposition(n);
        const char* value = d ? g_mime_content_disposition_get_disposition(d) : nullptr;
        return value && g_ascii_strcasecmp(value, which) == 0;
    }

    bool IsBodyCandidate(Node n, bool html) const
    {
        if (!t.IsPart(n) || HasDisposition(n, "attachment"))
            return false;
        if (!g_mime_content_type_is_type(t.Type(n), "text", html ? "html" : "plain"))
            return false;
        // A named text part without an inline mark is a file sent along, not the message's text.
        return HasDisposition(n, "inline") || FileName(n).isEmpty();
    }

    int RelatedRootIndex(Node mp) const
    {
        const int count = t.Count(mp);
        const char* start = g_mime_content_type_get_parameter(t.Type(mp), "start");
        if (start && *start) {
            QByteArray wanted(start);
            if (wanted.startsWith('<') && wanted.endsWith('>'))
                wanted = wanted.mid(1, wanted.size() - 2);
            for (int i = 0; i < count; ++i) {
                const char* id = t.ContentId(t.Child(mp, i));
                if (id && wanted == id)
                    return i;
            }
        }
        // Without a start that names a part, the root is the part of the set's declared type
        // (RFC 2387), else the first.
        if (const char* type = g_mime_content_type_get_parameter(t.Type(mp), "type"); type && *type) {
            for (int i = 0; i < count; ++i) {
                GMimeContentType* ct = t.Type(t.Child(mp, i));
                const QByteArray mime = QByteArray(g_mime_content_type_get_media_type(ct)) + '/'
                                        + g_mime_content_type_get_media_subtype(ct);
                if (g_ascii_strcasecmp(mime.constData(), QByteArray(type).trimmed().constData()) == 0)
                    return i;
            }
        }
        return count > 0 ? 0 : -1;
    }

    Node Find(Node n, bool html, int depth) const
    {
        if (!n || depth > kMaxDepth)
            return Node();
        if (t.IsMultipart(n)) {
            if (t.IsEncrypted(n))
                return Node();
            GMimeContentType* ct = t.Type(n);
            const int count = t.Count(n);
            if (g_mime_content_type_is_type(ct, "multipart", "related")) {
                const int root = RelatedRootIndex(n);
                return root < 0 ? Node() : Find(t.Child(n, root), html, depth + 1);
            }
            if (g_mime_content_type_is_type(ct, "multipart", "alternative")) {
                // Senders order alternatives from plainest to richest: prefer the last match.
                for (int i = count - 1; i >= 0; --i)
                    if (Node p = Find(t.Child(n, i), html, depth + 1))
                        return p;
                return Node();
            }
            if (t.IsSigned(n))
                return count > 0 ? Find(t.Child(n, 0), html, depth + 1) : Node();
            for (int i = 0; i < count; ++i) {
                Node child = t.Child(n, i);
                if (HasDisposition(child, "attachment"))
                    continue;
                if (Node p = Find(child, html, depth + 1))
                    return p;
            }
            return Node();
        }
        return IsBodyCandidate(n, html) ? n : Node();
    }

    void Collect(Node n, Node text, Node html, bool relatedResource, int depth, std::vector<Node>& out) const
    {
        if (!n || depth > kMaxDepth)
            return;
        if (t.IsMultipart(n)) {
            const int count = t.Count(n);
            const bool related = g_mime_content_type_is_type(t.Type(n), "multipart", "related");
            const int root = related ? RelatedRootIndex(n) : -1;
            for (int i = 0; i < count; ++i)
                Collect(t.Child(n, i), text, html, related && i != root, depth + 1, out);
            return;
        }
        if (t.IsMessagePart(n)) {
            out.push_back(n);
            return;
        }
        if (!t.IsPart(n) || n == text || n == html)
            return;
        const bool attachment = HasDisposition(n, "attachment");
        // Pictures and the like that the HTML body shows from its related set are part of the body;
        // a picture the browser cannot draw is shown by no body.
        if (relatedResource && !attachment && !UndrawnPicture(n))
            return;
        const bool isText = g_mime_content_type_is_type(t.Type(n), "text", "*");
        if (attachment || !isText || !FileName(n).isEmpty())
            out.push_back(n);
    }

    const Tree& t;
};

} // namespace mime
