#include "frame/MainFrame.h"

#include "frame/PreviewSelection.h"
#include "views/VantrelMailPreviewView.h"

#include <QThreadPool>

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
    if (!m_previewPool) {
        m_previewPool = std::make_unique<QThreadPool>();
        m_previewPool->setMaxThreadCount(1);   // copies are made and deleted in selection order
        m_previewSerial = std::make_shared<std::atomic<quint64>>(0);
    }
    const QString path = lParam.toString();
    CPreviewViewTarget preview(*m_previewView);
    CPreviewFiles files(m_state.tempFolder);
    const PreviewCopies copies = BeginSelectedMessage(m_state.selectedDateText, m_state.lastPreviewCopy, files, preview);
    // The card's To belongs to the message being read now, not to the one shown before. The browser
    // is given the file at once: it renders and shows the page beside the reading of To and the
    // attachments, which follow when they are done.
    preview.SetTo(QString());
    preview.NavigateTo(path);
    m_previewPending = true;
    const quint64 serial = ++*m_previewSerial;
    m_previewPool->start([this, serial, newest = m_previewSerial, path, copies, tempFolder = m_state.tempFolder] {
        // A newer selection stops a long copy of this one.
        CPreviewFiles files(tempFolder, [&newest, serial] { return *newest == serial; });
        if (*newest != serial) {
            // A newer selection came first: its copy is not made, and the one before it still goes.
            if (!copies.previous.isEmpty())
                files.RemoveFile(copies.previous);
            return;
        }
        PreviewReading reading = ReadSelectedMessage(path, copies, files);
        // The frame waits for this thread before it goes, so it is still there to take the reading.
        QMetaObject::invokeMethod(this, [this, serial, reading] { OnPreviewRead(serial, reading); },
                                  Qt::QueuedConnection);
    });
    return 1;
}

void CMainFrame::ForgetPendingPreview()
{
    if (m_previewSerial)
        ++*m_previewSerial;
    m_previewPending = false;
}

void CMainFrame::OnPreviewRead(quint64 serial, const PreviewReading& reading)
{
    if (!m_previewView || serial != *m_previewSerial)
        return;
    m_previewPending = false;
    CPreviewViewTarget preview(*m_previewView);
    ShowSelectedReading(reading, preview);
}
