#pragma once
// @short The rules of a most-recent-first history of texts: adding, the limit, completion, the
// profile values and the archive form.

#include <QString>
#include <QStringList>

class CArchive;

/// Where a history is kept in the profile: values "<prefix><index>" and the current text in `section`.
struct CHistoryKey {
    QString section;
    QString keyPrefix;
    QString currentTextKey;
};

/// What the edit shows after a typed text was completed from the list.
struct CHistoryCompletion {
    int selectedIndex = -1; ///< the item that begins with the typed text, -1 when none does
    QString editText;
    int selectionStart = 0;
    int selectionEnd = 0;
};

class CHistoryList
{
public:
    static constexpr int kDefaultMaximum = 10;
    /// A save deletes the values of a longer earlier history up to this index.
    static constexpr int kLastCleanedIndex = 999;
    /// Name of the current text's value when neither a current-text key nor a prefix is given.
    static constexpr const char* kLastValueName = "Last";

    /// Puts the text, without blanks at its ends, at the top; removes one older copy (the case is
    /// ignored) and the items beyond the maximum. Returns the index of the new item (0).
    int AddToHistory(const QString& text);
    /// Appends a text as a list would: in its sorted place when the list is sorted.
    void Append(const QString& text);
    /// The first item after `start` equal to `text` (the case ignored), wrapping round to `start`; -1 when none is.
    int FindStringExact(int start, const QString& text) const;
    /// The first item that begins with `text` (the case ignored); -1 when none does.
    int FindPrefix(const QString& text) const;

    /// Completes a typed text from the list. `selectionStart` and `selectionEnd` are the edit's
    /// selection (both the caret when nothing is selected); `hasSelection` is false when the edit gave none.
    CHistoryCompletion Complete(const QString& typed, int selectionStart, int selectionEnd, bool hasSelection) const;

    /// Writes at most maximum + 1 items as "<prefix><index>", deletes the following values up to the
    /// first missing one (at most to index 999) and, when asked, the current text. Nothing without a section.
    void SaveToProfile(const CHistoryKey& key, bool saveCurrentText, const QString& currentText) const;

    /// The archive form: a 16-bit count, the items from the top, then the current text.
    void Write(CArchive& archive, const QString& currentText) const;
    /// Replaces the items by an archive's and returns its current text.
    QString Read(CArchive& archive);

    QStringList m_items; ///< top first
    int m_maximum = kDefaultMaximum;
    bool m_sorted = false;
};
