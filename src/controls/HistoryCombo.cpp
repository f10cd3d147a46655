/*
 * Shows a CHistoryList in a combo box and completes typing from it. Each change goes through the
 * list, and ShowItems then copies the list whole into the combo's items with signals blocked. In
 * an editable combo, eventFilter sees each key press before the line edit changes its text and
 * arms or disarms completion; the textEdited that follows runs OnEditUpdate. The history is stored
 * either in the profile under the set key or in an archive.
 */
#include "controls/HistoryCombo.h"

#include "platform/Archive.h"

#include <QKeyEvent>
#include <QLineEdit>

CHistoryCombo::CHistoryCombo(bool allowSort, QWidget* parent)
    : QComboBox(parent)
    , m_bAllowSortStyle(allowSort)
{
    SetComboStyle(CBS_DROPDOWN);
}

bool CHistoryCombo::PreCreateWindow(unsigned& style)
{
    if (!m_bAllowSortStyle)
        style &= ~CBS_SORT;
    SetComboStyle(style);
    return true;
}

void CHistoryCombo::SetComboStyle(unsigned style)
{
    m_style = style;
    m_history.m_sorted = (style & CBS_SORT) != 0;
    // Styles 0x1 and 0x2 are editable, and only 0x3 is not; when editability does not change, the
    // line-edit wiring below is left alone.
    const bool editable = (style & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST;
    if (editable == isEditable())
        return;
    setEditable(editable);
    if (QLineEdit* edit = lineEdit()) {
        // The history completes by its own rules, and Enter adds nothing by itself.
        setCompleter(nullptr);
        setInsertPolicy(QComboBox::NoInsert);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, &CHistoryCombo::OnEditUpdate);
    }
}

void CHistoryCombo::ShowItems(int selectIndex)
{
    const QSignalBlocker block(this);
    clear();
    addItems(m_history.m_items);
    // An index beyond the items selects nothing and clears the edit text.
    setCurrentIndex(selectIndex < count() ? selectIndex : -1);
    if (currentIndex() < 0)
        setEditText(QString());
}

int CHistoryCombo::AddToHistory(const QString& text)
{
    const int index = m_history.AddToHistory(text);
    ShowItems(index);
    return index;
}

void CHistoryCombo::AddCurrentText(bool onlyIfNotEmpty)
{
    const QString text = currentText();
    if (onlyIfNotEmpty && text.isEmpty())
        return;
    AddToHistory(text);
}

void CHistoryCombo::SaveHistory(bool addCurrentFirst)
{
    // Without a section nothing happens, and the current text is not added either.
    if (m_key.section.isEmpty())
        return;
    if (addCurrentFirst)
        AddCurrentText(true);
    m_history.SaveToProfile(m_key, m_bSaveCurrentText, currentText());
}

void CHistoryCombo::WriteHistory(CArchive& archive, bool addCurrentFirst)
{
    if (addCurrentFirst)
        AddCurrentText(true);
    m_history.Write(archive, currentText());
}

void CHistoryCombo::ReadHistory(CArchive& archive)
{
    QString current;
    try {
        current = m_history.Read(archive);
    } catch (...) {
        ShowItems(-1); // what was read before the damage stays in the list
        throw;
    }
    ShowItems(-1);
    const int match = m_history.FindStringExact(-1, current);
    // The bit test holds for both 0x2 and 0x3; CBS_SIMPLE falls to setCurrentIndex, which selects
    // nothing when there is no match.
    if (match < 0 && (m_style & CBS_DROPDOWN) != 0)
        setEditText(current);
    else
        setCurrentIndex(match);
}

void CHistoryCombo::Serialize(CArchive& archive)
{
    if (archive.IsLoading())
        ReadHistory(archive);
    else
        WriteHistory(archive, true);
}

bool CHistoryCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress)
        PreTranslateKeyDown(static_cast<QKeyEvent*>(event)->key());
    return QComboBox::eventFilter(watched, event);
}

void CHistoryCombo::PreTranslateKeyDown(int key)
{
    if (!m_bAutoComplete)
        return;
    m_bDoAutoComplete = key != Qt::Key_Delete && key != Qt::Key_Backspace;
}

void CHistoryCombo::OnEditUpdate(const QString& text)
{
    if (!m_bAutoComplete || !m_bDoAutoComplete)
        return;
    QLineEdit* edit = lineEdit();
    const int caret = edit->cursorPosition();
    const bool selected = edit->hasSelectedText();
    const int start = selected ? edit->selectionStart() : caret;
    const int end = selected ? edit->selectionEnd() : caret;
    // hasSelection is always true here, so the caret is kept only when it lies before the end of
    // the typed text. Example: with items ["Report.txt"], typing "rep" with the caret at 3 gives
    // "Report.txt" with 3 to 10 selected.
    const CHistoryCompletion completion = m_history.Complete(text, start, end, true);
    if (completion.selectedIndex >= 0) {
        // Selecting the item puts its text in the edit without signals; setText below then sets
        // the completed text, and since that is not a user edit, no new textEdited follows.
        const QSignalBlocker block(this);
        setCurrentIndex(completion.selectedIndex);
    }
    edit->setText(completion.editText);
    if (completion.selectionStart == completion.selectionEnd)
        edit->setCursorPosition(completion.selectionStart);
    else
        edit->setSelection(completion.selectionStart, completion.selectionEnd - completion.selectionStart);
}
