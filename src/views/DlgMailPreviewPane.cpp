/*
 * Shows one of two controls in the same area: a browser or a read-only text control. ShowHtmlFile
 * brings up the browser, while ShowRtfFile and ShowMessageText bring up the text control and hide
 * the browser. The constructor builds both controls and installs an application-wide event filter.
 * It then, through OnInitDialog, loads SelFolder.mht from the module folder into the browser.
 * resizeEvent keeps both controls filling the pane. eventFilter discards input that
 * DecideHostInput rejects, when that input is aimed at the pane or at a widget inside it.
 */
#include "views/DlgMailPreviewPane.h"

#include "controls/RtfReader.h"
#include "controls/WebBrowser2.h"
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
    // Like a rich edit control, its scroll bars show only when its text needs them.
    m_richEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_richEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_browser = new CWebBrowser2(this);
    // The browser is created with no URL and no size. resizeEvent gives it its geometry later.
    m_browser->Create(QString(), QRect(), this, IDC_BROWSER);
    // Sees every input event of the windows inside the host before they do.
    qApp->installEventFilter(this);
    OnInitDialog();
}

CDlgMailPreviewPane::~CDlgMailPreviewPane() = default;

bool CDlgMailPreviewPane::OnInitDialog()
{
    m_browser->SetVisible(false);
    m_caption = new QLabel(QString::fromLatin1(kActiveContentNote), this);
    m_caption->setObjectName(QStringLiteral("caption%1").arg(IDC_CAPTION));
    m_caption->setAlignment(Qt::AlignCenter);
    // The caption is kept at zero size here and again on every resize, so it never takes up room.
    m_caption->setGeometry(0, 0, 0, 0);
    ShowHtmlFile(GetModuleFolder() + QStringLiteral("SelFolder.mht"));
    return true;
}

void CDlgMailPreviewPane::ShowHtmlFile(const QString& path)
{
    m_browser->SetVisible(true);
    m_richEdit->hide();
    // The path is recorded before navigation starts, so NavigatedPath reports it even while the
    // page is still loading.
    m_navigatedPath = path;
    m_browser->Navigate2(path, kNavigateFlags);
    m_browser->SetTheaterMode(true);
}

void CDlgMailPreviewPane::ShowRtfFile(const QString& path)
{
    m_browser->SetVisible(false);
    m_richEdit->show();
    // A file that cannot be read shows an empty text instead of failing the caller.
    QFile file(path);
    // The buffer is emptied first so that a failed open does not show the previous file's text.
    m_rtfBuffer.clear();
    if (file.open(QIODevice::ReadOnly))
        m_rtfBuffer = file.readAll();
    // The RTF bytes are shown as plain text after conversion, so the text control holds no
    // formatting.
    m_richEdit->setPlainText(RtfToPlainText(m_rtfBuffer));
}

void CDlgMailPreviewPane::ShowMessageText(const QString& text)
{
    m_browser->SetVisible(false);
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
    // This filter receives every object's events in the application. Only widgets that are the
    // pane itself or its descendants are held back.
    if (DecideHostInput(event) == HostInputAction::Drop && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == this || isAncestorOf(w))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
