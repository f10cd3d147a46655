#include "frame/MainFrame.h"

#include "frame/PreviewSelection.h"
#include "views/VantrelMailPreviewView.h"

namespace {
class CPreviewViewTarget : public IPreviewTarget
{
public:
    explicit CPreviewViewTarget(CVantrelMailPreviewView& view) : m_view(view) {}
    void SetDate(const QString& text) override { m_view.SetDate(text); }
    void SetTo(const QString& text) override { m_view.SetTo(text); }
    void SetAttachments(const QStringList& names) override { m_view.SetAttachments(names); }
    void NavigateTo(const QString& path) override { m_view.NavigateTo(path); }

private:
    CVantrelMailPreviewView& m_view;
};
}

void CMainFrame::ShowItemHeader(const QString& from, const QString& subject, int itemKind, const QString& dateText)
{
    m_state.selectedDateText = dateText;
    if (m_previewView)
        m_previewView->SetHeader(from, subject, itemKind);
    m_state.selectedItemKind = itemKind;
}

qintptr CMainFrame::OnListItemSelected(const QVariant& /*wParam: the item kind, not needed here*/,
                                       const QVariant& lParam)
{
    if (!m_previewView)
        return 1;
    CPreviewViewTarget preview(*m_previewView);
    CPreviewFiles files(m_state.tempFolder);
    ShowSelectedMessage(lParam.toString(), m_state.selectedDateText, m_state.lastPreviewCopy, files, preview);
    return 1;
}
