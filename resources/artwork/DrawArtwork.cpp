// Draws the program's bitmaps (toolbar strips, banner, logo, icon, desktop icons, progress title and
// animation frames) into the folder given as the first argument. Run through draw-artwork.sh.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

// Set by main before anything is drawn; every Save joins its file name to this folder.
QString g_out;
// Colour of the toolbar labels and of the banner's name text.
const QColor kNavy(21, 66, 139);
// kBarTop and kBarBottom are the top and bottom stops of BandGradient; kBarBottom also fills the
// foot of the banner's left strip.
const QColor kBarTop(221, 233, 248);
const QColor kBarBottom(193, 216, 244);

// The format comes from the file name's extension, here always PNG.
void Save(const QImage& image, const QString& name)
{
    image.save(g_out + QLatin1Char('/') + name);
}

// Premultiplied ARGB, transparent unless a fill is given; the images meant to be opaque are
// converted to RGB32 before saving.
QImage Blank(int w, int h, QColor fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A closed envelope with a soft blue body; `r` is its bounding box.
void Envelope(QPainter& p, QRectF r, QColor body, QColor edge)
{
    // Lighter at the top and darker at the bottom; the pen scales with the width but never drops
    // below 1 pixel, so a 30-wide envelope gets 30 / 28 = about 1.07.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, body.lighter(135));
    g.setColorAt(1, body);
    p.setPen(QPen(edge, std::max(1.0, r.width() / 28)));
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() / 14, r.width() / 14);
    QPainterPath flap;
    flap.moveTo(r.left() + 1, r.top() + 1);
    // The flap is a V whose point sits at 58% of the height.
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - 1, r.top() + 1);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    QPainterPath low;
    low.moveTo(r.left() + 1, r.bottom() - 1);
    // The lower folds run from the bottom corners to points 38% in from each side and 45% down, in
    // a thinner, lighter pen.
    low.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.45);
    low.moveTo(r.right() - 1, r.bottom() - 1);
    low.lineTo(r.right() - r.width() * 0.38, r.top() + r.height() * 0.45);
    p.setPen(QPen(edge.lighter(130), std::max(1.0, r.width() / 40)));
    p.drawPath(low);
}

// The tile is inset 1 pixel with corner radius width / 6, a white gloss covers its top 45%, and
// the envelope is 60% by 42% of the tile, placed 20% in and 30% down: a 44-pixel tile carries a
// 26.4 by 18.5 envelope.
void Emblem(QPainter& p, QRectF r)
{
    // Blue rounded tile with a white envelope: the program's mark.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(94, 156, 230));
    g.setColorAt(1, QColor(26, 84, 168));
    p.setPen(QPen(QColor(18, 58, 120), std::max(1.0, r.width() / 40)));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.width() / 6, r.width() / 6);
    QRectF gloss(r.left() + 2, r.top() + 2, r.width() - 4, r.height() * 0.45);
    QLinearGradient gl(gloss.topLeft(), gloss.bottomLeft());
    gl.setColorAt(0, QColor(255, 255, 255, 120));
    gl.setColorAt(1, QColor(255, 255, 255, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(gl);
    p.drawRoundedRect(gloss, r.width() / 7, r.width() / 7);
    const QRectF env(r.left() + r.width() * 0.2, r.top() + r.height() * 0.3, r.width() * 0.6, r.height() * 0.42);
    Envelope(p, env, QColor(236, 243, 252), QColor(40, 90, 170));
}

// 11-pixel text, centred across and set on the bottom edge of the rectangle.
void Label(QPainter& p, QRectF r, const QString& text, QColor color)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, Qt::AlignHCenter | Qt::AlignBottom, text);
}

// Each button has a 48 by 58 cell at x = index * 48 with a 32-pixel glyph at 8, 6 inside it: index
// 2 starts at x 96 and its glyph at 104. Index must be 0 to 3, the number of labels.
void ToolbarImage(QPainter& p, int index, bool hot)
{
    const QRectF cell(index * 48, 0, 48, 58);
    const QRectF glyph(cell.left() + 8, 6, 32, 32);
    if (hot) {
        // The hot state adds a yellow halo of radius 24 that fades to nothing at its edge.
        QRadialGradient halo(glyph.center(), 24);
        halo.setColorAt(0, QColor(255, 226, 140, 170));
        halo.setColorAt(1, QColor(255, 226, 140, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(glyph.center(), 24, 24);
    }
    // QColor::lighter(100) leaves a colour as it is; 118 brightens it by 18% for the hot strip.
    const int lift = hot ? 118 : 100;
    switch (index) {
    case 0: { // About: an information disc
        QRadialGradient g(glyph.center() - QPointF(5, 6), 22);
        g.setColorAt(0, QColor(120, 180, 245).lighter(lift));
        g.setColorAt(1, QColor(28, 92, 180).lighter(lift));
        p.setPen(QPen(QColor(20, 64, 130), 1.2));
        p.setBrush(g);
        p.drawEllipse(glyph.adjusted(1, 1, -1, -1));
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(22);
        f.setBold(true);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(glyph, Qt::AlignCenter, QStringLiteral("i"));
        break;
    }
    case 1: { // Exit: a door with an arrow leaving it
        QRectF door(glyph.left() + 3, glyph.top() + 2, 17, 28);
        QLinearGradient g(door.topLeft(), door.topRight());
        g.setColorAt(0, QColor(181, 120, 64).lighter(lift));
        g.setColorAt(1, QColor(122, 74, 34).lighter(lift));
        p.setPen(QPen(QColor(84, 50, 22), 1.2));
        p.setBrush(g);
        p.drawRect(door);
        p.setBrush(QColor(250, 214, 96));
        p.drawEllipse(QPointF(door.right() - 4, door.center().y()), 1.6, 1.6);
        QPainterPath arrow;
        // The arrow's shaft spans x +14 to +23 and 6 pixels high, and its head runs from +23 to
        // the glyph's right edge, 18 pixels high.
        const double y = glyph.center().y();
        arrow.moveTo(glyph.left() + 14, y - 3);
        arrow.lineTo(glyph.left() + 23, y - 3);
        arrow.lineTo(glyph.left() + 23, y - 9);
        arrow.lineTo(glyph.right() - 1, y);
        arrow.lineTo(glyph.left() + 23, y + 9);
        arrow.lineTo(glyph.left() + 23, y + 3);
        arrow.lineTo(glyph.left() + 14, y + 3);
        arrow.closeSubpath();
        QLinearGradient ag(0, y - 9, 0, y + 9);
        ag.setColorAt(0, QColor(255, 120, 96).lighter(lift));
        ag.setColorAt(1, QColor(196, 32, 24).lighter(lift));
        p.setPen(QPen(QColor(128, 20, 14), 1.1));
        p.setBrush(ag);
        p.drawPath(arrow);
        break;
    }
    case 2: { // Save: a disk
        QRectF disk = glyph.adjusted(3, 3, -3, -3);
        QLinearGradient g(disk.topLeft(), disk.bottomLeft());
        g.setColorAt(0, QColor(92, 134, 206).lighter(lift));
        g.setColorAt(1, QColor(36, 70, 140).lighter(lift));
        p.setPen(QPen(QColor(22, 44, 96), 1.2));
        p.setBrush(g);
        p.drawRoundedRect(disk, 3, 3);
        p.setBrush(QColor(246, 248, 252));
        // A light label strip at the top of the disk and a grey shutter at its foot.
        p.drawRect(QRectF(disk.left() + 5, disk.top() + 1, disk.width() - 10, 10));
        p.setBrush(QColor(200, 206, 216));
        p.drawRect(QRectF(disk.left() + 7, disk.bottom() - 10, disk.width() - 14, 9));
        break;
    }
    default: { // Help: a question mark on a disc
        QRadialGradient g(glyph.center() - QPointF(5, 6), 22);
        g.setColorAt(0, QColor(134, 214, 120).lighter(lift));
        g.setColorAt(1, QColor(36, 132, 42).lighter(lift));
        p.setPen(QPen(QColor(22, 90, 28), 1.2));
        p.setBrush(g);
        p.drawEllipse(glyph.adjusted(1, 1, -1, -1));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(glyph, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    static const char* labels[] = {"About", "Exit", "Save", "Help"};
    Label(p, cell.adjusted(0, 0, 0, -2), QString::fromLatin1(labels[index]), hot ? QColor(12, 44, 110) : kNavy);
}

void Toolbars()
{
    for (int hot = 0; hot < 2; ++hot) {
        // 4 * 48 = 192 pixels wide, one cell per button; the first pass draws the normal strip,
        // the second the hot one.
        QImage image = Blank(4 * 48, 58);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (int i = 0; i < 4; ++i)
            ToolbarImage(p, i, hot);
        p.end();
        // Saved with alpha, unlike the banner, so the strips stay transparent around the glyphs.
        Save(image, hot ? QStringLiteral("toolbar-hot-200.png") : QStringLiteral("toolbar-128.png"));
    }
}

// The gradient spans 0 to height, with a middle stop at 55%; below height it keeps its last
// colour.
QLinearGradient BandGradient(double height)
{
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, kBarTop);
    g.setColorAt(0.55, QColor(212, 227, 247));
    g.setColorAt(1, kBarBottom);
    return g;
}

void Banner()
{
    // Left part: a band that is only ever stretched sideways, so it is uniform across.
    QImage left = Blank(211, 71);
    {
        QPainter p(&left);
        // The gradient spans 67 rows of the 71-row strip, and rows 66 to 70 are then filled flat
        // with the bottom colour.
        p.fillRect(left.rect(), BandGradient(67));
        p.fillRect(QRect(0, 66, 211, 5), kBarBottom);
        p.setPen(QColor(255, 255, 255, 150));
        p.drawLine(0, 0, 210, 0);
        p.setPen(QColor(158, 190, 230));
        p.drawLine(0, 66, 210, 66);
    }
    // Converted to RGB32 because the band is opaque all over.
    Save(left.convertToFormat(QImage::Format_RGB32), QStringLiteral("banner-203.png"));

    // Right part: the same band carrying the program's mark and name.
    QImage right = Blank(389, 67);
    {
        QPainter p(&right);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(right.rect(), BandGradient(67));
        p.setPen(QColor(255, 255, 255, 150));
        p.drawLine(0, 0, 388, 0);
        p.setPen(QColor(158, 190, 230));
        p.drawLine(0, 66, 388, 66);
        // A soft light behind the name.
        QRadialGradient glow(QPointF(250, 30), 150);
        glow.setColorAt(0, QColor(255, 255, 255, 170));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // The glow's rectangle is one row short, so the divider line at row 66 keeps its colour.
        p.drawRect(right.rect().adjusted(0, 0, 0, -1));
        // Swoosh lines.
        for (int i = 0; i < 3; ++i) {
            QPainterPath swoosh;
            // Line i starts 4i higher on the left and ends 8i higher at the right edge, with alpha
            // 90, 65 and 40 for i = 0, 1 and 2.
            swoosh.moveTo(60, 58 - i * 4);
            swoosh.cubicTo(150, 40 - i * 6, 260, 70 - i * 3, 389, 30 - i * 8);
            p.setPen(QPen(QColor(120, 170, 230, 90 - i * 25), 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawPath(swoosh);
        }
        // A 44-pixel mark at 120, 10, left of the name.
        Emblem(p, QRectF(120, 10, 44, 44));
        QFont name(QStringLiteral("DejaVu Sans"));
        name.setPixelSize(23);
        name.setBold(true);
        p.setFont(name);
        // The name is drawn twice: a translucent white copy one pixel right and down under the
        // navy one, so it looks embossed.
        p.setPen(QColor(255, 255, 255, 180));
        p.drawText(QRectF(173, 11, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tabrix"));
        p.setPen(kNavy);
        p.drawText(QRectF(172, 10, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tabrix"));
        QFont sub(QStringLiteral("DejaVu Sans"));
        sub.setPixelSize(13);
        p.setFont(sub);
        p.setPen(QColor(46, 98, 176));
        // A smaller second line under the name, at y 38.
        p.drawText(QRectF(173, 38, 210, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("EML Viewer  10.09.01"));
    }
    Save(right.convertToFormat(QImage::Format_RGB32), QStringLiteral("banner-202.png"));
}

void Logo()
{
    // The 48-pixel mark is saved as logo-189.png and the 64-pixel one as icon-128.png.
    for (int size : {48, 64}) {
        QImage image = Blank(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Emblem(p, QRectF(0, 0, size, size));
        p.end();
        Save(image, size == 48 ? QStringLiteral("logo-189.png") : QStringLiteral("icon-128.png"));
    }
}

/// The desktop icon in the theme's sizes: the same mark, drawn afresh at each size.
void ThemeIcons()
{
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // arg fills both %1 markers: size 16 gives "hicolor/16x16/apps", created before the save.
        const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        QDir(g_out).mkpath(dir);
        QImage image = Blank(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The mark is drawn afresh at each size rather than scaled, so the pen widths and corner
        // radii follow the size.
        Emblem(p, QRectF(0, 0, size, size));
        p.end();
        Save(image, dir + QStringLiteral("/tabrix-eml-viewer.png"));
    }
}

void ProgressTitle()
{
    // An 806 by 40 title bar: a blue vertical gradient, its top 18 rows lightened by translucent
    // white, a 32-pixel mark at 8, 4 and the title from x 50.
    QImage image = Blank(806, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, QColor(98, 150, 220));
    g.setColorAt(1, QColor(30, 86, 168));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(0, 0, 806, 18), QColor(255, 255, 255, 40));
    Emblem(p, QRectF(8, 4, 32, 32));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(50, 0, 700, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tabrix EML Viewer"));
    p.end();
    Save(image.convertToFormat(QImage::Format_RGB32), QStringLiteral("progress-180.png"));
}

// The tab is 45% wide and 30% high, drawn first so that the body, starting 18% down and 82% high,
// overlaps its lower part.
void Folder(QPainter& p, QRectF r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(255, 226, 128));
    g.setColorAt(1, QColor(228, 170, 46));
    p.setPen(QPen(QColor(160, 112, 20), 1.2));
    p.setBrush(QColor(236, 190, 80));
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82), 3, 3);
}

void ProgressAnimation()
{
    // Envelopes travelling from one folder to another; the frames become a looping GIF.
    const int w = 300, h = 60, frames = 16;
    QDir().mkpath(g_out + QStringLiteral("/frames"));
    for (int f = 0; f < frames; ++f) {
        QImage image = Blank(w, h, QColor(213, 228, 242));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Folder(p, QRectF(18, 14, 48, 36));
        Folder(p, QRectF(w - 66, 14, 48, 36));
        for (int k = 0; k < 2; ++k) {
            // t steps through one cycle over 16 frames and the second envelope runs half a cycle
            // ahead: frame 4 puts them at t 0.25 and 0.75.
            const double t = std::fmod(double(f) / frames + k * 0.5, 1.0);
            // x runs from 50 toward 50 + 170 = 220 as t goes from 0 to 1, between the two folders.
            const double x = 50 + t * (w - 130);
            // Each envelope rises on a sine arc: y is 26 at both ends and 10 at t = 0.5.
            const double y = 26 - std::sin(t * M_PI) * 16;
            Envelope(p, QRectF(x, y, 30, 20), QColor(120, 170, 235), QColor(30, 80, 160));
        }
        p.end();
        // Names are padded to two digits (frame-03.png), so the 16 frames sort in drawing order.
        Save(image.convertToFormat(QImage::Format_RGB32),
             QStringLiteral("frames/frame-%1.png").arg(f, 2, 10, QLatin1Char('0')));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication must exist before fonts can be used and text drawn into the images.
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, or the current folder when none is given; it must
    // be set before any drawing step saves.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    Toolbars();
    Banner();
    Logo();
    ThemeIcons();
    ProgressTitle();
    ProgressAnimation();
    return 0;
}
