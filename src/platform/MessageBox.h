#pragma once
// @short Modal message boxes with the program's caption, behind an interface that tests can answer.

#include <QString>

class QWidget;

// Button and icon flags, combined with |, and the answers.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr const char* kMessageBoxCaption = "Tabrix EML Viewer";

/// Shows one box and returns the answer (IDOK, IDCANCEL, IDYES, IDNO).
class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    virtual int Show(QWidget* owner, const QString& text, unsigned type) = 0;
};

/// Shows `text` with the program's caption; the owner is the main window when none is given.
/// A box given no icon shows the exclamation icon.
int AfxMessageBox(const QString& text, unsigned type = MB_OK, QWidget* owner = nullptr);

/// Installs the boxes that answer from now on (nullptr: the real ones); returns the previous.
IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes);

/// Answers every box with one fixed answer and records what was asked; for tests.
class CScriptedMessageBoxes : public IMessageBoxes
{
public:
    explicit CScriptedMessageBoxes(int answer = IDOK) : answer(answer) {}
    int Show(QWidget* owner, const QString& text, unsigned type) override;

    int answer;
    QString lastText;
    unsigned lastType = 0;
    int count = 0;
};
