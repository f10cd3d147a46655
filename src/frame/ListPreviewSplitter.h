#pragma once
// @short The right column: the message list over the preview, where the list gives way before the
// preview drops below the height it needs.

#include <QSplitter>

#include <utility>

class CListPreviewSplitter : public QSplitter
{
    Q_OBJECT
public:
    /// `minPreview`: the height the preview keeps while the column has it.
    explicit CListPreviewSplitter(int minPreview, QWidget* parent = nullptr);

    /// The list's height whenever the column has room for it beside the preview; a drag of the
    /// divider sets it too.
    void SetListHeight(int height);
    int ListHeight() const { return m_listHeight; }

    /// The heights of the list and the preview in `available` pixels (the divider left out).
    static std::pair<int, int> Heights(int available, int listHeight, int minPreview);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Apply();

    int m_minPreview;
    int m_listHeight = 0;
};
