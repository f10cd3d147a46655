#pragma once
// @short The preview's host: the browser that renders a message or page, or the text control, one at a time.

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;
class QTextEdit;
class CWebBrowser2;

class CDlgMailPreviewPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 175;
    static constexpr int IDC_BROWSER = 1047;
    static constexpr int IDC_RICHEDIT = 1048;
    static constexpr int IDC_CAPTION = 300;
    /// No history, no cache read, no cache write.
    static constexpr int kNavigateFlags = 2 | 4 | 8;

    explicit CDlgMailPreviewPane(QWidget* parent = nullptr);
    ~CDlgMailPreviewPane() override;

    /// Shows the browser and loads the file at `path` in it.
    void ShowHtmlFile(const QString& path);
    /// Shows the text control filled with the RTF file at `path`.
    void ShowRtfFile(const QString& path);
    /// Shows the text control with `text` as plain text.
    void ShowMessageText(const QString& text);

    CWebBrowser2* Browser() const { return m_browser; }
    QTextEdit* RichEdit() const { return m_richEdit; }
    /// The path the browser was last told to load.
    QString NavigatedPath() const { return m_navigatedPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnInitDialog();

    QTextEdit* m_richEdit = nullptr;
    CWebBrowser2* m_browser = nullptr;
    QByteArray m_rtfBuffer;
    QLabel* m_caption = nullptr;
    QString m_navigatedPath;
};
