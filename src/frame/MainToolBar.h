#pragma once
// @short The main toolbar "Standard": About and Exit on the light-blue banner background.

#include <QToolBar>

class CMainToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CMainToolBar(QWidget* parent = nullptr);

    /// The image strip (toolbar 128) and, above 8 bits per pixel, the hot strip (bitmap 200).
    static constexpr int kImageWidth = 48;
    static constexpr int kImageHeight = 58;
    /// The hot-image resource for a screen of `bitsPerPixel`, or empty when it gets none.
    static QString HotImageResource(int bitsPerPixel);
    /// Image `index` of a strip, cut at the strip's image width.
    static QPixmap StripImage(const QString& resource, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
};
