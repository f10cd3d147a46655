#pragma once
// @short Checks PST files the engine wrote against the EML road's output for the same source store,
// through the independent readers readpst and pffexport.

#include <QString>
#include <QStringList>

namespace enginetest {

/// Exports every folder of the store at `sourceStore` as EML files, then reads each PST with readpst
/// and pffexport and expects every message of the EML road among theirs (an item's kind prefix
/// aside) with the same subject, sender, recipients, date, body text, attached messages and
/// attachment bytes, and nothing more. Returns how many messages the readers gave.
int ExpectPstsMatchEmlRoad(const QString& sourceStore, const QStringList& pstPaths);

/// The same for the MSG files below `msgFolder`, read back through msgconvert (and each read by
/// olefile's strict mode where the system has it).
int ExpectMsgsMatchEmlRoad(const QString& sourceStore, const QString& msgFolder);

/// True when both readers are installed.
bool HaveStoreReaders();

} // namespace enginetest
