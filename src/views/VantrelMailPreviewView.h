#pragma once
// @short The preview pane: the drawn header card around the host of the browser and the text control.

#include "platform/ItemPanes.h"
#include "views/DlgMailPreviewPane.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QTextEdit;
class CAttachmentListCtrl;
class SystemImageList;

class CVantrelMailPreviewView : public QWidget, public IItemPreview
{
    Q_OBJECT
public:
    static constexpr int IDC_CAPTION = 300;
    static constexpr int IDC_ATTACHMENTS = 1;
    static constexpr int IDC_TEXT_PANE = 1;

    explicit CVantrelMailPreviewView(QWidget* parent = nullptr);
    ~CVantrelMailPreviewView() override;

    /// From, Subject and the item kind (which colours the frame); the card loses its attachment row.
    void SetHeader(const QString& from, const QString& subject, int itemKind);
    void SetTo(const QString& text) override;
    void SetDate(const QString& text);
    /// Lists the names (newest first, a name without a dot as a .msg file) and shows the row when any.
    void SetAttachments(const QStringList& names) override;
    /// Shows a page or message file; the start, progress and completion pages fill the whole pane.
    void NavigateTo(const QString& path) override;
    void ShowRtfFile(const QString& path) override;
    /// The item's field list in the text pane beside the browser.
    void SetItemText(const QString& text) override;
    CDlgMailPreviewPane* GetPreviewPane() { return m_previewPane; }
    void RecalcLayout(bool attachments, int cx, int cy);

    // What the card shows, for the pane's callers and checks.
    QString From() const { return m_from; }
    QString To() const { return m_to; }
    QString Subject() const { return m_subject; }
    QString Date() const { return m_date; }
    int ItemKind() const { return m_itemKind; }
    bool FullPaneLayout() const { return m_fullPaneLayout; }
    bool AttachmentsLayout() const { return m_attachmentsLayout; }
    CAttachmentListCtrl* AttachmentList() const { return m_attachmentList; }
    QTextEdit* TextPane() const { return m_textPane; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnCreate();
    void OnDraw(class QPainter& painter);

    CDlgMailPreviewPane* m_previewPane = nullptr;
    QLabel* m_caption = nullptr;
    CAttachmentListCtrl* m_attachmentList = nullptr;
    QTextEdit* m_textPane = nullptr;
    bool m_attachmentsPresent = false;
    QString m_from = QStringLiteral("From");
    QString m_to = QStringLiteral("To");
    QString m_cc = QStringLiteral("cc");
    QString m_subject;
    QString m_date = QStringLiteral("Date");
    SystemImageList* m_imageList = nullptr;
    int m_frameWidth = 7;
    bool m_attachmentsLayout = false;
    /// Grey until the first header arrives.
    int m_itemKind = -1;
    bool m_fullPaneLayout = true;
};
