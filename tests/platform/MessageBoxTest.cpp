/*
 * Checks the three sources of AfxMessageBox's answer. The first is an answerer installed with
 * SetMessageBoxes, which also records the text, the type and the number of calls. The second is a
 * real modal QMessageBox, inspected and clicked from a zero-delay timer. The third is an answer
 * named in TABRIX_MESSAGEBOX_ANSWER, which opens no window.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MessageBox, AnInstalledAnswererAnswersAndSeesTheText)
{
    CScriptedMessageBoxes boxes(IDNO);
    // SetMessageBoxes hands back the answerer it replaces, and that answerer is put back at the
    // end.
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Stop?"), MB_YESNO), IDNO);
    EXPECT_EQ(boxes.lastText, QStringLiteral("Stop?"));
    EXPECT_EQ(boxes.lastType, MB_YESNO);
    EXPECT_EQ(boxes.count, 1);
    SetMessageBoxes(previous);
}

TEST(MessageBox, RealBoxCarriesTheCaptionTheExclamationIconAndYesNo)
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // The timer can only fire inside the box's own event loop, so by then the box is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->standardButtons());
        box->button(QMessageBox::Yes)->click();
    });
    // A leftover scripted answer would keep the window from opening.
    qunsetenv("TABRIX_MESSAGEBOX_ANSWER");
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Are you sure?"), MB_YESNO), IDYES);
    EXPECT_EQ(caption, QStringLiteral("Tabrix EML Viewer"));
    EXPECT_EQ(text, QStringLiteral("Are you sure?"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, int(QMessageBox::Yes | QMessageBox::No));
}

TEST(MessageBox, ScriptedAnswerFromTheEnvironmentNeedsNoWindow)
{
    qputenv("TABRIX_MESSAGEBOX_ANSWER", "no");
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Close?"), MB_YESNO), IDNO);
    qputenv("TABRIX_MESSAGEBOX_ANSWER", "ok");
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Done")), IDOK);
    qunsetenv("TABRIX_MESSAGEBOX_ANSWER");
}
