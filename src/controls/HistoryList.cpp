/*
 * Holds the history items, newest first, with a maximum count and a sorted flag. It adds items
 * without duplicates, looks them up without regard to case, completes prefixes, and stores the
 * items to the profile or to an archive. The sorted flag affects only Append, which reading an
 * archive uses; AddToHistory always puts the new item first.
 */
#include "controls/HistoryList.h"

#include "platform/Archive.h"
#include "platform/Profile.h"

#include <algorithm>

namespace {

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces are trimmed, not tabs or other white space.
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// The archive's count is 16 bits wide: a longer list keeps its top items.
constexpr int kMaxArchivedItems = 0xFFFF;

// An empty text is still written as a value; a null one would delete it.
QString AsValue(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

int CHistoryList::AddToHistory(const QString& text)
{
    const QString item = TrimBlanks(text);
    m_items.insert(0, item);
    const int kept = 0;
    // The search starts after index 0, where the new item now sits, so it finds an older copy
    // compared without case; only one copy is removed.
    const int older = FindStringExact(0, item);
    if (older > 0)
        m_items.removeAt(older);
    // A maximum below zero counts as zero.
    while (m_items.size() > std::max(0, m_maximum))
        m_items.removeAt(std::max(0, m_maximum));
    return kept;
}

void CHistoryList::Append(const QString& text)
{
    if (!m_sorted) {
        m_items.append(text);
        return;
    }
    // upper_bound places the new text after items that compare equal without case, so equal
    // entries keep their read order.
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), text, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    m_items.insert(at, text);
}

int CHistoryList::FindStringExact(int start, const QString& text) const
{
    const int count = int(m_items.size());
    if (count == 0)
        return -1;
    // The search starts one past start and wraps around. Example with 3 items and start 0: it
    // checks 1, 2, then 0; a start of -1 searches from 0.
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        if (m_items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int CHistoryList::FindPrefix(const QString& text) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

CHistoryCompletion CHistoryList::Complete(const QString& typed, int selectionStart, int selectionEnd,
                                          bool hasSelection) const
{
    CHistoryCompletion result;
    const int length = int(typed.size());
    result.selectedIndex = FindPrefix(typed);
    result.editText = result.selectedIndex >= 0 ? m_items[result.selectedIndex] : typed;
    if (hasSelection && selectionEnd < length) {
        // Typing inside the text keeps the caret where it was.
        result.selectionStart = selectionStart;
        result.selectionEnd = selectionEnd;
    } else {
        // The completed tail is selected, so the next key replaces it.
        result.selectionStart = length;
        result.selectionEnd = int(result.editText.size());
    }
    return result;
}

void CHistoryList::SaveToProfile(const CHistoryKey& key, bool saveCurrentText, const QString& currentText) const
{
    if (key.section.isEmpty())
        return;
    // Up to maximum plus one items are written, as values named prefix0, prefix1 and so on.
    const int count = std::min(int(m_items.size()), m_maximum + 1);
    const auto valueName = [&](int i) { return QStringLiteral("%1%2").arg(key.keyPrefix).arg(i); };
    for (int i = 0; i < count; ++i)
        Profile::WriteProfileString(key.section, valueName(i), AsValue(m_items[i]));
    // Values left over from a longer earlier list are cleared upward until the first one that is
    // already empty.
    for (int i = count; i <= kLastCleanedIndex; ++i) {
        if (Profile::GetProfileString(key.section, valueName(i)).isEmpty())
            break;
        Profile::WriteProfileString(key.section, valueName(i), QString());
    }
    if (!saveCurrentText)
        return;
    // The current text's value name falls back from currentTextKey to the prefix and then to
    // kLastValueName.
    QString currentName = key.currentTextKey;
    if (currentName.isEmpty())
        currentName = key.keyPrefix;
    if (currentName.isEmpty())
        currentName = QString::fromLatin1(kLastValueName);
    Profile::WriteProfileString(key.section, currentName, AsValue(currentText));
}

void CHistoryList::Write(CArchive& archive, const QString& currentText) const
{
    const int count = std::min(int(m_items.size()), kMaxArchivedItems);
    archive << quint16(count);
    for (int i = 0; i < count; ++i)
        archive << m_items[i];
    archive << currentText;
}

QString CHistoryList::Read(CArchive& archive)
{
    // Items are cleared before reading, so a read that fails part way leaves only the items
    // already appended.
    m_items.clear();
    quint16 count = 0;
    archive >> count;
    for (int i = 0; i < count; ++i) {
        QString item;
        archive >> item;
        Append(item);
    }
    QString currentText;
    archive >> currentText;
    return currentText;
}
