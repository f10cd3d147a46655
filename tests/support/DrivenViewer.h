#pragma once
// @short Runs a viewer program on a virtual display under the driver plugin (tests/install/driver),
// following a script, with a private home; gives back the driver's log.

#include "support/ToolRun.h"

#include <QString>
#include <QStringList>
#include <string>

namespace testsupport {

struct SDrivenRun {
    SRun viewer;
    QStringList log;     ///< the driver's log, one line each
    std::string context; ///< the log and the program's output, for failure messages
    /// True when the virtual display could not be started (the run says nothing about the program).
    bool NoDisplay() const;
};

/// Runs `program` on a fresh virtual display (xvfb-run, 1600x1000, the xcb platform) driven by
/// `script`; HOME, the configuration, data, cache, temporary and instance-lock folders lie under
/// `home`, and `pathFirst`, when given, comes first in PATH.
SDrivenRun RunDrivenViewer(const QString& program, const QString& home, const QStringList& script,
                           const QString& pathFirst = {}, int timeoutMs = 300000);

/// The lines of a driver's log that start with `word` and a blank, without them.
QStringList LogLines(const QStringList& log, const QString& word);

} // namespace testsupport

/// Skips the current test when the virtual display's runner is not installed.
#define REQUIRE_XVFB()                                                             \
    do {                                                                           \
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) \
            GTEST_SKIP() << "xvfb-run is not installed";                         \
    } while (0)
