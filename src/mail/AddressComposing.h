#pragma once
// @short Turns an address text as a mail store holds it into the entries of a well-formed address header.

#include "mail/GObjectRef.h"

#include <QList>
#include <QString>

#include <gmime/gmime.h>

namespace mailobjects {

/// One recipient of an address text: a name, an address, or both.
struct AddressEntry {
    QString name;
    QString address; // empty, or as the text gave it (not always an internet address)
};

/// The recipients of a store's address text: entries separated by ";" (display lists) or by ","
/// when every part is an address; "name <address>", "name<address>", bare addresses, quoted names
/// (commas and all) and bare names. A comma between plain names is part of a name ("Doe, John").
QList<AddressEntry> SplitAddressText(const QString& text);

/// The address text that SplitAddressText reads back as `entries`: quoted names, addresses in
/// angle brackets, entries separated by "; ". Entries without name and address are left out.
QString JoinAddressEntries(const QList<AddressEntry>& entries);

/// True for an address a header can carry as a mailbox ("local@domain"); false for names, X.500
/// addresses and anything else.
bool IsInternetAddress(const QString& address);

/// The address list of the text: a mailbox for every entry with an internet address, and an empty
/// group named after every other entry (a name without an address has no other well-formed form),
/// so that no recipient is lost. Empty for a text that names nobody.
GObjectRef<InternetAddressList> ComposeAddressList(const QString& text);

} // namespace mailobjects
