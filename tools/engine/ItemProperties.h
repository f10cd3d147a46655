#pragma once
// @short The properties a contact, task, appointment or journal entry carries in its "<ITEM>" field
// records, as the store's named and tagged properties by their public definitions.

#include "ItemHeaderFile.h"

#include "store/writer/StoreBuilder.h"

#include <QDateTime>

namespace engine {

/// Adds the properties of the item's field records to `message`, by the header's kind word ("CONTACT",
/// "TASK", "CALENDER", "JOURNAL"; any other adds nothing). A value that does not read as its type (a
/// date that is no FILETIME, a number that is none) is left out; a property named twice keeps its
/// first value.
void AddItemProperties(const QString& kindWord, const QList<ItemField>& fields, storewriter::SMessage& message);

/// A decimal FILETIME as a UTC date; invalid when it is none or lies outside the years 1601 to 9999.
QDateTime FileTimeText(const QString& value);

} // namespace engine
