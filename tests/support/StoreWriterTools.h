#pragma once
// @short Runs the independent store readers (readpst, pffexport) over a built store and collects what they wrote.

#include "store/writer/NdbWriter.h"
#include "support/TestPattern.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace storewritertest {

struct SCombo {
    storewriter::EStoreLayout layout;
    storewriter::EStoreEncoding encoding;
};
/// Both layouts with each of the three encodings.
const std::vector<SCombo>& AllCombos();
std::string ComboName(const testing::TestParamInfo<SCombo>& info);

using testsupport::Pattern;

/// Full path of a program on PATH, or empty.
QString FindTool(const QString& name);

/// Every regular file under a folder, by path relative to it.
QMap<QString, QByteArray> ReadTree(const QString& folder);

/// What one reader produced: files by relative path, plus its exit status and messages.
struct SReaderOutput {
    bool ran = false;
    int exitCode = -1;
    QString log;
    QMap<QString, QByteArray> files;

    /// Relative paths ending with the suffix.
    QStringList Find(const QString& suffix) const;
    /// The first file whose content contains the text (empty when none).
    QString FileContaining(const QByteArray& text, const QString& under = QString()) const;
};

/// readpst in "separate files" mode into a fresh folder below work.
SReaderOutput RunReadpst(const QString& store, const QString& work);
/// pffexport of all items and all formats into a fresh folder below work.
SReaderOutput RunPffexport(const QString& store, const QString& work);

} // namespace storewritertest
