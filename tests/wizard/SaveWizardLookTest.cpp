// The wizard's pages and the two result dialogs grabbed as pictures (build/shots), to be looked at
// beside the rest of the program, and checked for the program's light blue and the white box.
#include "controls/LinkStatic.h"
#include "platform/MessageBox.h"
#include "support/Fixtures.h"
#include "wizard/DlgSaving1.h"
#include "wizard/DlgSaving2.h"
#include "wizard/DlgSaving2_1.h"
#include "wizard/DlgSaving3.h"
#include "wizard/DlgSavedFiles.h"
#include "wizard/DlgSavedPstFiles.h"
#include "wizard/MelkoPropSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The background colour expected at each sampled point.
const QColor kLightBlue(213, 228, 242);

QString ShotsDir()
{
    // The directory is created on every call, and the path is returned absolute.
    const QString dir = testsupport::BinDir() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

QImage Grab(QWidget* window, const QString& name)
{
    // Pending layout and paint events run first, so the grab shows the current page.
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    // A failed save is recorded, but the image is still returned for the colour checks.
    EXPECT_TRUE(image.save(ShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    return image;
}

QColor At(const QImage& image, QWidget* window, QWidget* child, QPoint offset)
{
    // The child offset is mapped into window coordinates and scaled, since a grab on a
    // high-density screen has more pixels than the widget has units.
    const QPoint p = child->mapTo(window, offset) * image.devicePixelRatio();
    return image.pixelColor(p);
}

} // namespace

TEST(SaveWizardLook, PagesForBothFamiliesAndTheResultDialogs)
{
    CScriptedMessageBoxes boxes;
    // Scripted message boxes keep any page message from blocking.
    IMessageBoxes* previous = SetMessageBoxes(&boxes);
    CDlgSaving1 page0;
    CDlgSaving2 page1;
    CDlgSaving2_1 page2;
    CDlgSaving3 page3;
    CMelkoPropSheet sheet(QStringLiteral("Recovery selection Wizard"), nullptr, 0);
    for (CSavingPage* page : std::initializer_list<CSavingPage*>{&page0, &page1, &page2, &page3})
        sheet.AddPage(page);
    sheet.show();

    // Both families run through the same sheet; restart() puts it back on the first page for the
    // second round.
    for (const bool outlook : {true, false}) {
        const QString family = outlook ? QStringLiteral("outlook") : QStringLiteral("outlook-express");
        (outlook ? page0.Option1() : page0.Option2())->setChecked(true);
        const QImage first = Grab(&sheet, QStringLiteral("wizard-0-") + family);
        // The page and the sheet around it lie on the light blue.
        EXPECT_EQ(At(first, &sheet, page0.Heading(), QPoint(page0.Heading()->width() - 2, 1)), kLightBlue);
        EXPECT_EQ(At(first, &sheet, &sheet, QPoint(4, sheet.height() - 4)), kLightBlue);
        sheet.next();
        Grab(&sheet, QStringLiteral("wizard-1-") + family);
        page1.Option1()->setChecked(true);
        sheet.next();
        // page1.Option1 is picked for both families, which is PST for Outlook and shows page 2,
        // and OE store for Outlook Express, which skips it.
        if (outlook) {
            Grab(&sheet, QStringLiteral("wizard-2-") + family);
            sheet.next();
        }
        // An Outlook Express destination stays empty and an Outlook one gets a path; the sample
        // near the box's right edge must be white either way.
        page3.DestinationBox()->setText(outlook ? QStringLiteral("/home/user/Recovered") : QString());
        const QImage last = Grab(&sheet, QStringLiteral("wizard-3-") + family);
        EXPECT_EQ(At(last, &sheet, page3.DestinationBox(), QPoint(page3.DestinationBox()->width() - 6, 6)),
                  QColor(Qt::white));
        sheet.restart();
    }

    CDlgSavedFiles saved;
    saved.m_msg = 1;
    saved.m_outputFolder = QStringLiteral("/home/user/Recovered/");
    saved.show();
    const QImage savedImage = Grab(&saved, QStringLiteral("saved-files"));
    EXPECT_EQ(At(savedImage, &saved, saved.Text(), QPoint(saved.Text()->width() - 2, 1)), kLightBlue);

    CDlgSavedPstFiles pst;
    pst.m_outputFolder = QStringLiteral("/home/user/Recovered/");
    // Two saved files whose names differ only by a numbered suffix.
    pst.m_savedPstFiles = {QStringLiteral("/home/user/Recovered/ARCHIVE.PST"),
                           QStringLiteral("/home/user/Recovered/ARCHIVE (2).PST")};
    pst.m_pstStoreNames = {QStringLiteral("ARCHIVE"), QStringLiteral("ARCHIVE (2)")};
    pst.show();
    const QImage pstImage = Grab(&pst, QStringLiteral("saved-pst-files"));
    // A negative offset samples just left of the OK button, on the dialog's background.
    EXPECT_EQ(At(pstImage, &pst, pst.OkButton(), QPoint(-3, 3)), kLightBlue);
    // The previous message box sink is put back at the end.
    SetMessageBoxes(previous);
}
