#pragma once
// @short The names the attachment list shows: a part's own name, else one made from what the part
// says, each unique within its message and safe to save a file under.

#include <QSet>
#include <QString>
#include <QStringList>
#include <gmime/gmime.h>

namespace mime {

/// Names for the listed attachments of one message, told apart without regard to case.
class AttachmentNaming
{
public:
    /// A named attachment's name, kept as the message gives it.
    QString Given(const QString& name);
    /// A name for a part the list would otherwise leave out: its file name, else its description,
    /// else "Part N", each made a single file name, the latter two with an extension from `type`;
    /// " (2)", " (3)", ... before the extension when another attachment of the message has it.
    QString Made(const QString& fileName, const QString& description, GMimeContentType* type);

private:
    QString Unique(const QString& name);

    QSet<QString> m_taken;
    int m_parts = 0;
};

/// The usual file extension of a media type, with its dot; ".bin" when none is known.
QString ExtensionForType(GMimeContentType* type);

/// `text` as one file name: without control characters or surrounding blanks, at most 240 bytes
/// with its extension kept; a path is cut to its last component, or with `keepPath` its separators
/// become "_". Empty when nothing usable remains ("", ".", "..").
QString SafeListedName(const QString& text, bool keepPath);

/// The parsed message's attachment list (see PartRules::ListedAttachments).
QStringList ListedAttachmentNames(GMimeMessage* message);

} // namespace mime
