#pragma once
// @short The program's one look: light-blue Office 2007 bars, and the banner on the main toolbar.

#include <QRect>

class QPainter;
class QWidget;

class CMelkoBCGPVisualManager2007
{
public:
    /// Bars that keep the plain Office 2007 painting (menu bar, status bar, the list's toolbar),
    /// and the main toolbar, which alone gets the light-blue fill under its banner.
    static void SetMenuBar(const QWidget* bar) { s_menuBar = bar; }
    static void SetStatusBar(const QWidget* bar) { s_statusBar = bar; }
    static void SetListToolBar(const QWidget* bar) { s_listToolBar = bar; }
    static void SetMainToolBar(const QWidget* bar) { s_mainToolBar = bar; }

    /// Paints a bar's background. Returns false for the three plain bars, which the caller paints
    /// in the ordinary way; every other bar gets the banner here.
    static bool OnFillBarBackground(QPainter& painter, const QWidget* bar, QRect clientRect);

    /// The style sheet of the whole frame: bars, menus, splitters and status bar in Office 2007 blue.
    static QString StyleSheet();

private:
    static const QWidget* s_menuBar;
    static const QWidget* s_statusBar;
    static const QWidget* s_listToolBar;
    static const QWidget* s_mainToolBar;
};
