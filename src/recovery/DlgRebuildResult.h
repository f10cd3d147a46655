#pragma once
// @short The rebuild-result dialog: where the rebuilt database lies, opened by a click, and a help link for its owner.

#include <QDialog>

class CLinkStatic;

class CDlgRebuildResult : public QDialog
{
    Q_OBJECT
public:
    /// Link number the help link sends to the owner.
    static constexpr int kHelpLinkNumber = 565;

    /// `owner` receives the help link's message.
    explicit CDlgRebuildResult(QWidget* owner = nullptr);

    void SetLocation(const QString& location);
    QString Location() const { return m_location; }
    void SetOwnerWindow(QWidget* owner) { m_owner = owner; }

    /// Opens the location with the desktop's handler.
    void OnOpenLocation();
    /// Tells the owner that the help link was clicked.
    void OnHelpLink();

    CLinkStatic* LocationLink() const { return m_locationLink; }
    CLinkStatic* HelpLink() const { return m_helpLink; }

private:
    CLinkStatic* m_locationLink = nullptr;
    CLinkStatic* m_helpLink = nullptr;
    QString m_location;
    QWidget* m_owner;
};
