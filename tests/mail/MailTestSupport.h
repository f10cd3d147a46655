#pragma once
// @short Helpers for the message-layer tests: readable QString output and the test data folder.

#include "support/Fixtures.h"

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

/// A file of the message tests' own data.
inline QString MailData(const char* name)
{
    return testsupport::SourceDir() + QStringLiteral("/tests/mail/data/") + QString::fromUtf8(name);
}
