#pragma once
// @short What Python's email package reads from message files: subject, sender and recipient
// addresses, date, text and attachment digests, one JSON object per file.

#include "support/Fixtures.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

/// Every file whose name matches `pattern` (a Python regular expression, whole name) below `roots`.
inline QList<QJsonObject> PythonSummaries(const QString& pattern, const QStringList& roots)
{
    // The system's Python, which the set-up installs; one earlier on PATH may be slow to start.
    const QString system = QStringLiteral("/usr/bin/python3");
    QProcess python;
    python.start(QFileInfo::exists(system) ? system : QStringLiteral("python3"),
                 QStringList{SourceDir() + QStringLiteral("/tests/export/data/export_summary.py"), pattern} + roots);
    EXPECT_TRUE(python.waitForFinished(300000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QJsonObject> out;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

} // namespace testsupport
