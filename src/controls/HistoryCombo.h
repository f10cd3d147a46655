#pragma once
// @short A drop-down combo box whose list is a most-recent-first history of what was entered, completing typed texts from it.

#include "controls/HistoryList.h"

#include <QComboBox>

class CArchive;

class CHistoryCombo : public QComboBox
{
    Q_OBJECT
public:
    // Combo box styles that the history looks at.
    static constexpr unsigned CBS_SIMPLE = 0x1;
    static constexpr unsigned CBS_DROPDOWN = 0x2;
    static constexpr unsigned CBS_DROPDOWNLIST = 0x3;
    static constexpr unsigned CBS_SORT = 0x100;

    /// `allowSort` false: a combo this class creates never sorts its list.
    explicit CHistoryCombo(bool allowSort = false, QWidget* parent = nullptr);

    /// Where SaveHistory writes; an empty section means the history is not saved.
    void SetHistoryKey(const CHistoryKey& key) { m_key = key; }
    const CHistoryKey& HistoryKey() const { return m_key; }
    void SetMaxHistoryItems(int maximum) { m_history.m_maximum = maximum; }
    void SetSaveCurrentText(bool save) { m_bSaveCurrentText = save; }
    void SetAutoComplete(bool on) { m_bAutoComplete = on; }

    /// The creation style with the sort bit cleared unless sorting is allowed; it becomes the combo's style.
    bool PreCreateWindow(unsigned& style);
    /// A combo placed by a dialog keeps the style it is given, sort bit included.
    void SetComboStyle(unsigned style);
    unsigned ComboStyle() const { return m_style; }

    int AddToHistory(const QString& text);
    void AddCurrentText(bool onlyIfNotEmpty = true);
    void SaveHistory(bool addCurrentFirst = true);
    void WriteHistory(CArchive& archive, bool addCurrentFirst);
    void ReadHistory(CArchive& archive);
    void Serialize(CArchive& archive);

    const CHistoryList& History() const { return m_history; }
    /// Armed by every key-down but Delete and Backspace; the next edit may then complete.
    bool CompleteNow() const { return m_bDoAutoComplete; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PreTranslateKeyDown(int key);
    void OnEditUpdate(const QString& text);
    void ShowItems(int selectIndex);

    CHistoryKey m_key;
    bool m_bSaveCurrentText = true;
    bool m_bAutoComplete = true;
    bool m_bDoAutoComplete = true;
    bool m_bAllowSortStyle;
    unsigned m_style = CBS_DROPDOWN;
    CHistoryList m_history;
};
