/*
 * Helpers that give the recovery dialogs one look and build their labels, buttons and links at
 * places given in the units of a CDialogUnits, plus a way to send a help-link number to the main
 * window as a synchronous frame message.
 */
#include "recovery/RecoveryLook.h"

#include "controls/LinkStatic.h"
#include "frame/FrameMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

namespace recoverylook {

void ApplyDialogLook(QWidget* widget, const QColor& background)
{
    widget->setFont(CDialogUnits::DialogFont());
    QPalette pal = widget->palette();
    // An invalid color keeps the widget's own background; the text is made black either way.
    if (background.isValid()) {
        widget->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, background);
    }
    pal.setColor(QPalette::WindowText, Qt::black);
    widget->setPalette(pal);
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    // Both roles are set so the same call colors labels and buttons.
    pal.setColor(QPalette::ButtonText, color);
    widget->setPalette(pal);
}

void SetBold(QWidget* widget)
{
    QFont bold = widget->font();
    bold.setBold(true);
    widget->setFont(bold);
}

QLabel* AddStatic(QWidget* parent, const CDialogUnits& du, const QRect& place, const QString& text,
                  const QColor& color, bool bold)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // folder and file names are shown as they are
    label->setText(text);
    label->setGeometry(du.Rect(place.x(), place.y(), place.width(), place.height()));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (color.isValid())
        SetTextColor(label, color);
    if (bold)
        SetBold(label);
    return label;
}

QPushButton* AddButton(QWidget* parent, const CDialogUnits& du, const QRect& place, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(du.Rect(place.x(), place.y(), place.width(), place.height()));
    // With auto-default off, a focused button does not become the default, so Enter goes only to a
    // button a dialog marks default itself.
    button->setAutoDefault(false);
    return button;
}

CLinkStatic* AddLink(QWidget* parent, const CDialogUnits& du, const QRect& place, const QString& text)
{
    auto* link = new CLinkStatic(QString(), parent);
    link->setTextFormat(Qt::PlainText);
    link->setText(text);
    link->setGeometry(du.Rect(place.x(), place.y(), place.width(), place.height()));
    link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return link;
}

QWidget* MainWindow()
{
    // The first top-level widget that is a QMainWindow; null when there is none.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top))
            return top;
    return nullptr;
}

qintptr SendHelpLink(int number, QWidget* receiver)
{
    if (!receiver)
        receiver = MainWindow();
    if (!receiver)
        return 0;
    CFrameMessage message(WM_HELP_LINK, number, 0);
    // sendEvent delivers at once, so the result the receiver stored is read right after; with no
    // receiver the answer is 0.
    QCoreApplication::sendEvent(receiver, &message);
    return message.result;
}

} // namespace recoverylook
