#pragma once
// @short Reads what a message file's list row shows.

#include "frame/ListingCells.h"

/// From, Subject, To, the date text and whether the message has a named attachment. A file that
/// cannot be read gives empty texts and no date. The work is bounded: texts are cut for showing, and
/// a message of very many parts is looked at up to the scan's limit of parts. Safe on any thread.
MessageRowFields ReadMessageRowFields(const QString& path);
