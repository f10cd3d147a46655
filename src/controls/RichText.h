#pragma once
// @short The hidden rich-text control that turns an RTF source into its plain text.

#include <QString>
#include <QWidget>

class CRichText : public QWidget
{
    Q_OBJECT
public:
    explicit CRichText(QWidget* parent = nullptr);

    /// Places the control in a parent window under a child id; it stays hidden.
    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);

    /// Takes an RTF source (text that is not RTF is taken as plain text).
    void SetTextRTF(const QString& rtf);
    /// The plain text of the last source: paragraphs end in "\r\n", tabs stay tabs.
    QString GetText() const;

private:
    QString m_text;
};

/// The text box control of the default About dialog; nothing creates a window for it.
class CMdcText : public QWidget
{
    Q_OBJECT
public:
    explicit CMdcText(QWidget* parent = nullptr);

    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);
};
