#pragma once
// @short Waiting on the web engine from a test: spin the event loop until a condition holds, and fetch a
// browser's page text.

#include "controls/WebBrowser2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace testsupport {

// Runs events until done() holds or ms have passed; returns done() at the end.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// The page's plain text; empty when it has not arrived within ms (arrived, when given, tells which).
inline QString PageText(CWebBrowser2* browser, int ms = 5000, bool* arrived = nullptr)
{
    QString text;
    bool done = false;
    browser->View()->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    const bool ok = WaitFor([&] { return done; }, ms);
    if (arrived)
        *arrived = ok;
    return text;
}

} // namespace testsupport
