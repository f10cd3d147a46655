/*
 * Parses a path text, optionally followed by command-line arguments, into drive, directory, name
 * and extension, and turns the argument text into name and value switches. SetPath does the split
 * at once; the directory components and the switches are filled on first request and stay cached
 * until SetPath clears them. BuildPath and GetFullPath put the parts back together in backslash
 * form.
 */
#include "recovery/PathParts.h"

namespace {

const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');
const QChar kQuote = QLatin1Char('"');
const QChar kBlank = QLatin1Char(' ');

// The text after the first blank outside double quotes (empty when there is none).
qsizetype ArgumentsStart(const QString& text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Example: for `"C:\My Files\a.exe" /s` the blank inside the quotes is skipped and the
        // result points at "/s".
        if (text[i] == kBlank && !quoted)
            return i + 1;
        if (text[i] == kQuote)
            quoted = !quoted;
    }
    return text.size();
}

// Cuts the arguments off: at the blank before them, or a lone trailing blank when there are none.
QString RemoveArguments(const QString& text)
{
    const qsizetype start = ArgumentsStart(text);
    if (start < text.size() || (start > 0 && text[start - 1] == kBlank))
        return text.left(start - 1);
    return text;
}

QString UnquoteSpaces(const QString& text)
{
    if (text.startsWith(kQuote) && text.endsWith(kQuote))
        return text.size() < 2 ? QString() : text.mid(1, text.size() - 2);
    return text;
}

QString TrimmedLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

qsizetype NextBlankOrQuote(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == kBlank || text[i] == kQuote)
            return i;
    return -1;
}

struct SplitResult {
    QString drive, dir, name, extension;
};

// The C run-time's split: drive letter and colon, directory through the last separator, name up
// to the last dot, extension from that dot.
SplitResult SplitPath(const QString& path)
{
    SplitResult r;
    QString rest = path;
    // Example: "C:\dir\sub\file.ext" gives drive "C:", directory "\dir\sub\", name "file" and
    // extension ".ext"; ".profile" has an empty name and extension ".profile".
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':')) {
        r.drive = rest.left(2);
        rest = rest.mid(2);
    }
    // Either separator counts; with none, lastSeparator is -1 and the directory stays empty.
    const qsizetype lastSeparator = std::max(rest.lastIndexOf(kBackslash), rest.lastIndexOf(kSlash));
    r.dir = rest.left(lastSeparator + 1).left(CPathParts::kMaxPartLength);
    rest = rest.mid(lastSeparator + 1);
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        r.name = rest.left(dot).left(CPathParts::kMaxPartLength);
        r.extension = rest.mid(dot).left(CPathParts::kMaxPartLength);
    } else {
        r.name = rest.left(CPathParts::kMaxPartLength);
    }
    return r;
}

} // namespace

void CPathSwitch::SetName(const QString& rawName)
{
    m_name = rawName;
    if (m_name.contains(kSlash)) {
        m_name.remove(kSlash);
        m_prefix = kSlash;
    }
    if (m_name.contains(QLatin1Char('-'))) {
        m_name.remove(QLatin1Char('-'));
        // The hyphen is checked after the slash, so a raw name "/-x" ends with prefix "-".
        m_prefix = QLatin1Char('-');
    }
    m_name.remove(kBlank);
}

QString CPathSwitch::ToString() const
{
    QString text;
    if (!m_name.isEmpty())
        text += kBlank + QString(m_prefix) + m_name;
    if (!m_value.isEmpty())
        text += kBlank + (m_value.contains(kBlank) ? kQuote + m_value + kQuote : m_value);
    return text;
}

QString AddTrailingSlash(const QString& path, bool forward)
{
    if (path.isEmpty() || path.endsWith(kBackslash) || path.endsWith(kSlash))
        return path;
    return path + (forward ? kSlash : kBackslash);
}

CPathParts::CPathParts(const QString& path, bool nameIsFolder, bool hasArguments)
{
    SetPath(path, nameIsFolder, hasArguments);
}

void CPathParts::SetPath(const QString& path, bool nameIsFolder, bool hasArguments)
{
    m_given.clear();
    m_dirs.clear();
    m_extension.clear();
    m_switches.clear();
    m_relative = false;
    m_given = path;

    // One character less than the buffer length, leaving room for the terminator that length
    // counts.
    QString buffer = path.left(kBufferLength - 1);
    if (hasArguments) {
        m_arguments = buffer.mid(ArgumentsStart(buffer));
        buffer = RemoveArguments(buffer);
    }
    buffer = UnquoteSpaces(buffer);
    if (buffer.isEmpty())
        return;

    const SplitResult split = SplitPath(buffer);
    m_drive = split.drive;
    m_dir = split.dir;
    // The directory is kept in backslash form whatever separators the input used; one not starting
    // with a backslash is relative.
    m_dir.replace(kSlash, kBackslash);
    if (!m_dir.isEmpty())
        m_relative = m_dir[0] != kBackslash;
    if (nameIsFolder) {
        // The last component joins the directory: "C:\data\store" gives directory "\data\store\"
        // and no name.
        m_dir = AddTrailingSlash(AddTrailingSlash(m_dir) + split.name);
        m_name.clear();
    } else {
        m_name = split.name;
    }
    if (!m_name.isEmpty())
        m_extension = QString(split.extension).remove(QLatin1Char('.'));
}

void CPathParts::SplitDirs()
{
    if (m_dir.isEmpty() || !m_dirs.isEmpty())
        return;
    // A directory that starts with "\\" and has no drive is a network path: its two backslashes go.
    qsizetype start = IsAbsolute() ? 1 : (m_relative ? 0 : 2);
    // Only text followed by a backslash becomes a component.
    for (qsizetype end = m_dir.indexOf(kBackslash, start); end >= 0; end = m_dir.indexOf(kBackslash, start)) {
        m_dirs.append(m_dir.mid(start, end - start));
        start = end + 1;
    }
}

int CPathParts::GetDirCount()
{
    SplitDirs();
    return int(m_dirs.size());
}

QString CPathParts::GetDir(int index)
{
    if (index < 0)
        return m_dir;
    SplitDirs();
    return index < m_dirs.size() ? m_dirs[index] : QString();
}

QString CPathParts::GetExtension() const
{
    return m_extension.isEmpty() ? QString() : QLatin1Char('.') + m_extension;
}

void CPathParts::ParseSwitches()
{
    if (m_arguments.isEmpty() || !m_switches.isEmpty())
        return;
    // The appended blank makes the last token end like the others.
    QString s = m_arguments.trimmed() + kBlank;
    CPathSwitch pending;
    const auto flush = [&] {
        pending.SetName(pending.m_name);
        m_switches.append(pending);
        pending.m_name.clear();
        pending.m_value.clear();
    };
    // Example: `/x value -y "a b"` yields switch "x" with prefix "/" and value "value", then "y"
    // with prefix "-" and value "a b", the quoted value taken whole with its blank.
    for (qsizetype i = NextBlankOrQuote(s); i >= 0; i = NextBlankOrQuote(s)) {
        if (s[i] == kQuote) {
            const qsizetype close = s.indexOf(kQuote, i + 1);
            // An unclosed quote ends parsing; switches already flushed stay.
            if (close < 0)
                break;
            pending.m_value = s.mid(i + 1, close - i - 1);
            i = close;
        } else {
            const QString token = s.left(i);
            if (s.startsWith(kSlash) || s.startsWith(QLatin1Char('-'))) {
                // A name followed directly by another name is stored as a switch without a value.
                if (!pending.m_name.isEmpty())
                    flush();
                pending.m_name = token;
            } else {
                // A value with no name before it becomes a switch with an empty name.
                pending.m_value = token;
            }
        }
        if (!pending.m_value.isEmpty())
            flush();
        s = TrimmedLeft(s.mid(i + 1));
    }
    if (!pending.m_name.isEmpty())
        flush();
}

int CPathParts::GetSwitchCount()
{
    ParseSwitches();
    return int(m_switches.size());
}

QString CPathParts::GetSwitch(int index, bool wantName)
{
    if (index < 0) {
        // With no argument text but switches present, the text is rebuilt from them and kept.
        if (m_arguments.isEmpty() && !m_switches.isEmpty()) {
            QString rebuilt;
            for (const CPathSwitch& s : std::as_const(m_switches))
                rebuilt += s.ToString();
            m_arguments = TrimmedLeft(rebuilt);
        }
        return m_arguments;
    }
    ParseSwitches();
    if (index >= m_switches.size())
        return QString();
    return wantName ? m_switches[index].m_name : m_switches[index].m_value;
}

QString CPathParts::BuildPath(bool withArguments, bool useGivenText)
{
    QString path = useGivenText ? m_given : GetDriveAndDir() + GetFileName();
    if (withArguments)
        path += GetSwitch(-1, false);
    return path;
}

const QString& CPathParts::GetFullPath()
{
    m_fullPath = BuildPath(false, false);
    return m_fullPath;
}
