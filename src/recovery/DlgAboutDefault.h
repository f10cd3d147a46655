#pragma once
// @short The default About dialog: the program's icon, name and version, and OK.

#include <QDialog>

class CMdcText;
class CRichText;
class QLabel;
class QPushButton;

class CDlgAboutDefault : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgAboutDefault(QWidget* parent = nullptr);

    QLabel* VersionText() const { return m_version; }
    QPushButton* OkButton() const { return m_ok; }
    CMdcText* TextBox() const { return m_textBox; }
    CRichText* RichText() const { return m_richText; }

private:
    // Neither is placed: the text box would sit on a control the dialog does not hold.
    CMdcText* m_textBox = nullptr;
    CRichText* m_richText = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_ok = nullptr;
};
