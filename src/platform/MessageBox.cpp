/*
 * Sends every message box through one replaceable IMessageBoxes object: AfxMessageBox uses
 * whatever SetMessageBoxes installed, or the built-in real boxes when nothing is installed. The
 * real boxes read the icon from bits 0xF0 and the buttons from bits 0xF of the type, then map the
 * pressed button back to an ID answer. When the scripted-answer variable is set, they print the
 * text to standard error instead of showing anything. Tests install a CScriptedMessageBoxes
 * object, which records each call and returns its fixed answer.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Whole-program checks run the binary where nobody can press a button: with this variable set
// ("ok", "yes", "no" or "cancel") a box prints its text to standard error and answers itself.
constexpr const char* kScriptedAnswerVariable = "TABRIX_MESSAGEBOX_ANSWER";

// Case and surrounding blanks are ignored, so " Yes\n" gives IDYES; "ok", an empty value or any
// unknown word gives IDOK.
int ScriptedAnswer(const QByteArray& word)
{
    const QByteArray w = word.trimmed().toLower();
    if (w == "yes")
        return IDYES;
    if (w == "no")
        return IDNO;
    if (w == "cancel")
        return IDCANCEL;
    return IDOK;
}

QMessageBox::Icon IconOf(unsigned type)
{
    // Only the icon bits count: MB_YESNO | MB_ICONQUESTION is 0x24, masked to 0x20, which gives
    // Question; no icon (0) and MB_ICONEXCLAMATION both fall to Warning.
    switch (type & 0xF0) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::Warning;
    }
}

class CRealMessageBoxes : public IMessageBoxes
{
public:
    int Show(QWidget* owner, const QString& text, unsigned type) override
    {
        if (qEnvironmentVariableIsSet(kScriptedAnswerVariable)) {
            std::fprintf(stderr, "%s: %s\n", kMessageBoxCaption, text.toLocal8Bit().constData());
            std::fflush(stderr);
            return ScriptedAnswer(qgetenv(kScriptedAnswerVariable));
        }
        // The fallback can still be null when no window is active, and the box is then shown
        // without an owner.
        if (!owner)
            owner = QApplication::activeWindow();
        QMessageBox box(IconOf(type), QString::fromLatin1(kMessageBoxCaption), text,
                        QMessageBox::NoButton, owner);
        // A path a box names can be copied from it.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        // MB_OK and any unknown button value both give a lone Ok button.
        switch (type & 0xF) {
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        // Any other result, including Ok, counts as No for a yes/no box and as OK for every other
        // box.
        default:
            return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
        }
    }
};

CRealMessageBoxes g_realBoxes;
IMessageBoxes* g_boxes = nullptr;

} // namespace

int AfxMessageBox(const QString& text, unsigned type, QWidget* owner)
{
    // A null g_boxes means the real boxes answer.
    IMessageBoxes* boxes = g_boxes ? g_boxes : &g_realBoxes;
    return boxes->Show(owner, text, type);
}

IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes)
{
    // The previous boxes are returned so that a test can put them back when it ends.
    IMessageBoxes* previous = g_boxes;
    g_boxes = boxes;
    return previous;
}

int CScriptedMessageBoxes::Show(QWidget*, const QString& text, unsigned type)
{
    lastText = text;
    lastType = type;
    ++count;
    return answer;
}
