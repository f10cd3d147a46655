#pragma once
// @short Reads what a message file's list row shows.

#include "frame/ListingCells.h"

/// From, Subject, To, the date text and whether the message has a named attachment. A file that
/// cannot be read gives empty texts and no date.
MessageRowFields ReadMessageRowFields(const QString& path);
