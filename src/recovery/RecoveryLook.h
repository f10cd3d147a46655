#pragma once
// @short What the recovery dialogs and pages share: the dialog font and units, their colours, placed
// texts and buttons, and the help links to the main window.

#include "frame/DialogUnits.h"

#include <QColor>
#include <QRect>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;
class CLinkStatic;

namespace recoverylook {

/// The help texts under the choices: red 0, green 60, blue 0.
inline const QColor kHintGreen(0, 60, 0);

/// Gives `widget` the dialog font and paints it on `background` (none: the desktop's own) with black text.
void ApplyDialogLook(QWidget* widget, const QColor& background = QColor());
/// A static text at a place in dialog units, word-wrapped, in `color` (none: black).
QLabel* AddStatic(QWidget* parent, const CDialogUnits& du, const QRect& place, const QString& text,
                  const QColor& color = QColor(), bool bold = false);
QPushButton* AddButton(QWidget* parent, const CDialogUnits& du, const QRect& place, const QString& text);
CLinkStatic* AddLink(QWidget* parent, const CDialogUnits& du, const QRect& place, const QString& text);
/// The dialog font in bold.
void SetBold(QWidget* widget);
/// Sets the text colour of a static or a button.
void SetTextColor(QWidget* widget, const QColor& color);

/// The application's main window (its first top-level main window); nullptr when there is none.
QWidget* MainWindow();
/// Sends WM_HELP_LINK with `number` to `receiver`, or to the main window when none is given;
/// returns the answer (0 when nobody received it).
qintptr SendHelpLink(int number, QWidget* receiver = nullptr);

} // namespace recoverylook
