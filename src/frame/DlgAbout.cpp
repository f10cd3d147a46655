/*
 * Builds the About box on the caption blue, with every position given in dialog units of the
 * 8-point dialog font. It holds a banner painted to its label's size, an icon, a three-line text,
 * three link labels and a default OK button. Each link's clicked signal reaches a slot that opens
 * the help page from m_startFolder. That folder is taken from the main frame here and can be
 * replaced with SetStartFolder before a click.
 */
#include "frame/DlgAbout.h"

#include "controls/LinkStatic.h"
#include "frame/BannerLayout.h"
#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"
#include "frame/HelpFile.h"
#include "frame/MainFrame.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Fills the whole picture with the toolbar blue first, so any part that neither image covers still
// shows that colour.
QPixmap BannerPicture(QSize size)
{
    QPixmap picture(size);
    picture.fill(kToolbarBlue);
    const QPixmap right(QStringLiteral(":/images/banner-202.png"));
    const QPixmap left(QStringLiteral(":/images/banner-203.png"));
    const BannerLayout layout = ComputeBannerLayout(size, right.size(), left.size());
    QPainter painter(&picture);
    // The left image's `layout.source` part is stretched into the middle rectangle, while the
    // right image is drawn at its own size; an empty rectangle skips that part.
    if (!layout.middle.isEmpty())
        painter.drawPixmap(layout.middle, left, layout.source);
    if (!layout.right.isEmpty())
        painter.drawPixmap(layout.right.topLeft(), right);
    return picture;
}

} // namespace

CDlgAbout::CDlgAbout(QWidget* parent)
    : QDialog(parent)
    , m_startFolder(CMainFrame::StartFolder())
{
    setObjectName(QStringLiteral("CDlgAbout"));
    setWindowTitle(QStringLiteral("About Tabrix EML Viewer - Version 10.09.01"));
    // The font must be set before `du` is built, because the units come from font(). For example,
    // base units of 6 by 13 pixels turn 259 by 191 units into 388 by 310 pixels, since 259*6/4 and
    // 191*13/8 are truncated.
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(259, 191));

    // The dialog and its statics lie on the light blue; the button keeps its own colours.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCaptionBlue);
    setPalette(pal);

    // The banner reaches both edges: its right part at the right, its left part stretched up to it.
    m_picture = new QLabel(this);
    // Uses width() in pixels, which is only right after setFixedSize. Only the height of the
    // 44-unit rectangle is used.
    m_picture->setGeometry(0, 0, width(), du.Rect(0, 0, 335, 44).height());
    // The pixmap is made after the geometry so that it is drawn at the label's final size.
    m_picture->setPixmap(BannerPicture(m_picture->size()));

    auto* icon = new QLabel(this);
    icon->setGeometry(du.Rect(115, 52, 32, 30));
    icon->setPixmap(QPixmap(QStringLiteral(":/images/logo-189.png")));
    icon->setAlignment(Qt::AlignCenter);

    m_text = new QLabel(this);
    m_text->setGeometry(du.Rect(0, 85, 262, 38));
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setText(QStringLiteral("Tabrix EML Viewer\nVersion 10.09.01\nCopyright \u00A9 Tabrix Software"));

    m_webLink = new CLinkStatic(QString::fromLatin1(kAboutHelpLink), this);
    m_webLink->setGeometry(du.Rect(57, 130, 147, 8));
    m_salesLink = new CLinkStatic(QString::fromLatin1(kAboutReportLink), this);
    m_salesLink->setGeometry(du.Rect(57, 141, 147, 8));
    m_supportLink = new CLinkStatic(QString::fromLatin1(kAboutKeysLink), this);
    m_supportLink->setGeometry(du.Rect(57, 152, 147, 8));
    for (CLinkStatic* link : {m_webLink, m_salesLink, m_supportLink})
        link->setAlignment(Qt::AlignCenter);
    connect(m_webLink, &CLinkStatic::clicked, this, &CDlgAbout::OnWebLink);
    connect(m_salesLink, &CLinkStatic::clicked, this, &CDlgAbout::OnSalesLink);
    connect(m_supportLink, &CLinkStatic::clicked, this, &CDlgAbout::OnSupportLink);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(du.Rect(105, 168, 50, 14));
    // Being the default button, OK takes the Enter key.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CDlgAbout::OnWebLink()
{
    // An empty section opens the help page without jumping to a section.
    OpenHelpPage(m_startFolder, QString(), this);
}

void CDlgAbout::OnSalesLink()
{
    OpenHelpPage(m_startFolder, QString::fromLatin1(kHelpSectionReport), this);
}

void CDlgAbout::OnSupportLink()
{
    OpenHelpPage(m_startFolder, QString::fromLatin1(kHelpSectionKeys), this);
}
