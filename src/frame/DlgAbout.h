#pragma once
// @short The About box: banner picture, product and version lines, and links into the help page.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class CLinkStatic;

// The maker has no web site or mailboxes to send users to: the links open the program's own help.
inline constexpr const char* kAboutHelpLink = "Help for this program";
inline constexpr const char* kAboutReportLink = "Writing a report of the list";
inline constexpr const char* kAboutKeysLink = "Keys and settings";

class CDlgAbout : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgAbout(QWidget* parent = nullptr);

    QLabel* Text() const { return m_text; }
    CLinkStatic* WebLink() const { return m_webLink; }
    CLinkStatic* SalesLink() const { return m_salesLink; }
    CLinkStatic* SupportLink() const { return m_supportLink; }
    QPushButton* OkButton() const { return m_ok; }

    /// Where the links look for the help page first (the frame's start folder unless set).
    void SetStartFolder(const QString& folder) { m_startFolder = folder; }

    void OnWebLink();
    void OnSalesLink();
    void OnSupportLink();

private:
    QString m_startFolder;
    QLabel* m_picture = nullptr;
    QLabel* m_text = nullptr;
    CLinkStatic* m_supportLink = nullptr;
    CLinkStatic* m_salesLink = nullptr;
    CLinkStatic* m_webLink = nullptr;
    QPushButton* m_ok = nullptr;
};
