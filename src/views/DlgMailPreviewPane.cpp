#include "views/DlgMailPreviewPane.h"

#include "platform/Folders.h"
#include "views/PreviewInputFilter.h"
#include "views/PreviewNotes.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTextEdit>

CDlgMailPreviewPane::CDlgMailPreviewPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgMailPreviewPane"));
    m_richEdit = new QTextEdit(this);
    m_richEdit->setObjectName(QStringLiteral("richEdit%1").arg(IDC_RICHEDIT));
    m_richEdit->setReadOnly(true);
    m_richEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_richEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_richEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stand-in until the project's browser control is in place: records what it is told to load.
    m_browser = new QWidget(this);
    m_browser->setObjectName(QStringLiteral("browser%1").arg(IDC_BROWSER));
    m_browser->setAutoFillBackground(true);
    // Sees every input event of the windows inside the host before they do.
    qApp->installEventFilter(this);
    OnInitDialog();
}

CDlgMailPreviewPane::~CDlgMailPreviewPane() = default;

bool CDlgMailPreviewPane::OnInitDialog()
{
    BrowserSetVisible(false);
    m_caption = new QLabel(QString::fromLatin1(kActiveContentNote), this);
    m_caption->setObjectName(QStringLiteral("caption%1").arg(IDC_CAPTION));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setGeometry(0, 0, 0, 0);
    ShowHtmlFile(GetModuleFolder() + QStringLiteral("SelFolder.mht"));
    return true;
}

void CDlgMailPreviewPane::ShowHtmlFile(const QString& path)
{
    BrowserSetVisible(true);
    m_richEdit->hide();
    BrowserNavigate2(path, kNavigateFlags);
    BrowserSetTheaterMode(true);
}

void CDlgMailPreviewPane::ShowRtfFile(const QString& path)
{
    BrowserSetVisible(false);
    m_richEdit->show();
    // A file that cannot be read shows an empty text instead of failing the caller.
    QFile file(path);
    m_rtfBuffer.clear();
    if (file.open(QIODevice::ReadOnly))
        m_rtfBuffer = file.readAll();
    m_richEdit->setPlainText(QString::fromLatin1(m_rtfBuffer));
}

void CDlgMailPreviewPane::ShowMessageText(const QString& text)
{
    BrowserSetVisible(false);
    m_richEdit->show();
    m_richEdit->setPlainText(text);
}

void CDlgMailPreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_browser->setGeometry(0, 0, width(), height());
    m_richEdit->setGeometry(0, 0, width(), height());
    if (m_caption)
        m_caption->setGeometry(0, 0, 0, 0);
}

bool CDlgMailPreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    if (DecideHostInput(event) == HostInputAction::Drop && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == this || isAncestorOf(w))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CDlgMailPreviewPane::BrowserSetVisible(bool visible)
{
    m_browser->setVisible(visible);
}

void CDlgMailPreviewPane::BrowserNavigate2(const QString& url, int /*flags*/)
{
    m_navigatedPath = url;
}

void CDlgMailPreviewPane::BrowserSetTheaterMode(bool /*on*/)
{
}
