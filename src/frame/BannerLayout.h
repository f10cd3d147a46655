#pragma once
// @short Where the banner's two bitmaps go on a bar: the right part unscaled, the left part stretched.

#include <QRect>
#include <QSize>

/// The pieces of one banner drawing. An empty rectangle is not drawn.
struct BannerLayout
{
    QRect right;      ///< bitmap 202, unscaled, at the right end
    QRect source;     ///< the top part of bitmap 203 that both strips stretch
    QRect middle;     ///< bitmap 203 stretched from the left edge to the right part
    QRect left;       ///< bitmap 203 stretched again at the left end
};

/// For a bar of `client` size with bitmaps 202 (`right`) and 203 (`left`) of the given sizes.
/// No piece ever gets a negative width.
BannerLayout ComputeBannerLayout(QSize client, QSize right, QSize left);

/// Width of the stretched left piece when the bar is at least as wide as bitmap 202.
inline constexpr int kBannerLeftWidth = 217;
