#include "frame/BannerLayout.h"

#include <algorithm>

BannerLayout ComputeBannerLayout(QSize client, QSize right, QSize left)
{
    BannerLayout layout;
    const int r = client.width();
    const int b = client.height();
    const int w2 = right.width();
    const int h2 = right.height();
    if (w2 <= 0 || h2 <= 0)
        return layout;

    layout.right = QRect(r - w2, b - h2 + 1, w2, h2);
    if (left.width() <= 0 || left.height() <= 0)
        return layout;

    layout.source = QRect(0, 0, left.width(), std::min(h2, left.height()));
    // A bar narrower than the right part has no room between: that strip is left out.
    if (r - w2 > 0)
        layout.middle = QRect(0, b - h2, r - w2, h2);
    const int leftWidth = r >= w2 ? kBannerLeftWidth : std::max(r, 0);
    if (leftWidth > 0)
        layout.left = QRect(0, b - h2, leftWidth, h2);
    return layout;
}
