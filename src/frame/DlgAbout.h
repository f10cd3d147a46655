#pragma once
// @short The About box: banner picture, product and version lines, the maker's web and mail links.

#include <QDialog>

class QLabel;
class QPushButton;
class CLinkStatic;

inline constexpr const char* kMakerWebPage = "https://www.tabrix.example/";
inline constexpr const char* kMakerSalesMail = "sales@tabrix.example";
inline constexpr const char* kMakerSupportMail = "support@tabrix.example";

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

    void OnWebLink();
    void OnSalesLink();
    void OnSupportLink();

private:
    QLabel* m_picture = nullptr;
    QLabel* m_text = nullptr;
    CLinkStatic* m_supportLink = nullptr;
    CLinkStatic* m_salesLink = nullptr;
    CLinkStatic* m_webLink = nullptr;
    QPushButton* m_ok = nullptr;
};
