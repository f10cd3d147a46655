/*
 * Turns a free-form address text into name/address entries, writes entries back as text, and
 * builds a GMime address list from text. `SplitAddressText` cuts the text at ';', and at ',' only
 * when every comma part is an internet address. `ParseEntry` splits each piece into a name and a
 * final angle-bracketed address. `ComposeAddressList` makes a mailbox for each entry with a valid
 * address, and an empty group named after any other entry so that no name is dropped. Each scan
 * tracks double quotes (with backslash escapes) and angle brackets, so separators inside them
 * never split.
 */
#include "mail/AddressComposing.h"

namespace mailobjects {

namespace {

// Splits at `separator` where it stands outside quotes and angle brackets.
QStringList SplitOutside(const QString& text, QChar separator)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a backslash and the character after it are copied as a pair, so an
        // escaped quote does not end the quoted span.
        if (quoted && c == QLatin1Char('\\') && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            ++angle;
        else if (!quoted && c == QLatin1Char('>') && angle > 0)
            --angle;
        // For example, "\"Doe; J\" <a@x>; b@y" splits into two pieces, because the first ';' lies
        // inside quotes.
        if (c == separator && !quoted && angle == 0) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is always appended, so empty text yields one empty string; callers skip blank
    // pieces.
    parts.append(current);
    return parts;
}

// A name without its surrounding double quotes (escapes undone) or single quotes.
QString Unquoted(const QString& text)
{
    QString s = text.trimmed();
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
        QString out;
        // The loop stops before the closing quote. A backslash is dropped only when a character
        // other than that closing quote follows it.
        for (qsizetype i = 1; i + 1 < s.size(); ++i) {
            if (s[i] == QLatin1Char('\\') && i + 2 < s.size())
                ++i;
            out += s[i];
        }
        return out.trimmed();
    }
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\'')))
        return s.mid(1, s.size() - 2).trimmed();
    return s;
}

// The position of the '<' that opens a final "<...>" outside quotes, or -1.
qsizetype FinalAngle(const QString& text)
{
    if (!text.endsWith(QLatin1Char('>')))
        return -1;
    bool quoted = false;
    qsizetype open = -1;
    // The loop stops before the final '>' and keeps the last '<' seen outside quotes. In "A <b>
    // <c@x>", the address is c@x and the name is "A <b>".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            open = i;
    }
    // An unclosed quote means no address is split off, and the whole text is read as one name or
    // address.
    return quoted ? -1 : open;
}

AddressEntry ParseEntry(const QString& piece)
{
    const QString s = piece.trimmed();
    const qsizetype open = FinalAngle(s);
    if (open >= 0)
        return {Unquoted(s.left(open)).simplified(), s.mid(open + 1, s.size() - open - 2).trimmed()};
    const QString bare = Unquoted(s).simplified();
    if (IsInternetAddress(bare))
        return {QString(), bare};
    return {bare, QString()};
}

} // namespace

bool IsInternetAddress(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // This rejects an '@' at the start or end, and text starting with '/'.
    if (at <= 0 || at == address.size() - 1 || address.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : address)
        if (c.isSpace() || c.unicode() < 0x20 || QStringView(u"<>\",;()[]\\").contains(c))
            return false;
    return address.count(QLatin1Char('@')) == 1;
}

QList<AddressEntry> SplitAddressText(const QString& text)
{
    QString line = text;
    // Control characters and DEL become spaces before any splitting.
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    QList<AddressEntry> entries;
    for (const QString& piece : SplitOutside(line, QLatin1Char(';'))) {
        if (piece.trimmed().isEmpty())
            continue;
        // "a@x, Bob <b@y>" is a list; "Doe, John" and "Doe, John <j@x>" are one recipient each.
        const QStringList parts = SplitOutside(piece, QLatin1Char(','));
        QList<AddressEntry> listed;
        // A piece with no comma is never checked as a list. So "a@x, Bob <b@y>" yields two
        // entries, while "Doe, John" fails at "Doe" and stays one entry named "Doe, John".
        bool allAddresses = parts.size() > 1;
        for (const QString& part : parts) {
            if (!allAddresses)
                break;
            const AddressEntry e = ParseEntry(part);
            allAddresses = IsInternetAddress(e.address);
            listed.append(e);
        }
        if (allAddresses)
            entries.append(listed);
        else
            entries.append(ParseEntry(piece));
    }
    return entries;
}

QString JoinAddressEntries(const QList<AddressEntry>& entries)
{
    QStringList parts;
    for (const AddressEntry& e : entries) {
        QString name = e.name.simplified();
        const QString address = e.address.trimmed();
        if (name.isEmpty() && address.isEmpty())
            continue;
        QString part;
        if (!name.isEmpty()) {
            // Backslashes are escaped before quotes, so the backslashes added for quotes are not
            // doubled. This matches what `Unquoted` undoes.
            name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            name.replace(QLatin1Char('"'), QLatin1String("\\\""));
            part = QLatin1Char('"') + name + QLatin1Char('"');
        }
        if (!address.isEmpty())
            part += (part.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('<') + address + QLatin1Char('>');
        parts.append(part);
    }
    return parts.join(QLatin1String("; "));
}

GObjectRef<InternetAddressList> ComposeAddressList(const QString& text)
{
    auto list = GObjectRef<InternetAddressList>::Adopt(internet_address_list_new());
    for (const AddressEntry& e : SplitAddressText(text)) {
        const QByteArray name = e.name.toUtf8();
        InternetAddress* address = nullptr;
        if (IsInternetAddress(e.address)) {
            // An empty name is passed as null, which gives a mailbox with only its address.
            address = internet_address_mailbox_new(name.isEmpty() ? nullptr : name.constData(),
                                                   e.address.toUtf8().constData());
        } else {
            // The group is labelled by the name, or by the invalid address text when there is no
            // name; an entry where both are blank is skipped.
            const QByteArray label = name.isEmpty() ? e.address.toUtf8() : name;
            if (label.trimmed().isEmpty())
                continue;
            address = internet_address_group_new(label.constData());
        }
        // The charset is set to UTF-8 because every string was handed over via `toUtf8`.
        internet_address_set_charset(address, "utf-8");
        internet_address_list_add(list.get(), address);
        // The list holds its own reference, so the local reference is released here.
        g_object_unref(address);
    }
    return list;
}

} // namespace mailobjects
