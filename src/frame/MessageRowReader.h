#pragma once
// @short Reads what a message file's list row shows.

#include "frame/ListingCells.h"

/// From, Subject, To, the date text and whether the message has an attachment the list shows. A file that
/// cannot be read gives empty texts and no date. The work is bounded: the file is read as a
/// BoundedMessage (its start, its parts up to a limit) and texts are cut for showing. Safe on any thread.
MessageRowFields ReadMessageRowFields(const QString& path);
