/*
 * Keeps the list's chosen height in m_listHeight and applies it through Heights on every resize,
 * divider drag or SetListHeight. The list shrinks first, so the preview keeps minPreview while the
 * column can give it that much.
 */
#include "frame/ListPreviewSplitter.h"

#include <algorithm>

CListPreviewSplitter::CListPreviewSplitter(int minPreview, QWidget* parent)
    : QSplitter(Qt::Vertical, parent)
    , m_minPreview(minPreview)
{
    // The user's drag sets the list's height, within what the preview leaves.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        m_listHeight = sizes().value(0);
        Apply();
    });
}

void CListPreviewSplitter::SetListHeight(int height)
{
    m_listHeight = std::max(0, height);
    Apply();
}

std::pair<int, int> CListPreviewSplitter::Heights(int available, int listHeight, int minPreview)
{
    available = std::max(0, available);
    // For example, with 500 available, a list of 400 and a preview minimum of 150, the list gets
    // min(400, 350) = 350 and the preview 150. With 100 available the minimum gives -50, which is
    // clamped to 0, so the preview takes all 100.
    const int list = std::clamp(std::min(listHeight, available - minPreview), 0, available);
    return {list, available - list};
}

void CListPreviewSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    Apply();
}

void CListPreviewSplitter::Apply()
{
    // Nothing is applied until both the list and the preview have been added.
    if (count() != 2)
        return;
    const auto [list, preview] = Heights(height() - handleWidth(), m_listHeight, m_minPreview);
    setSizes({list, preview});
}
