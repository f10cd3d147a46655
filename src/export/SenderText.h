#pragma once
// @short The sender of a store message as the list and the composed message show it.

#include <QString>

class CPropList;

/// "name<address>" (or the name alone without an address). A sender that holds a slash (an X.500
/// address) is read from the transport headers instead, without double quotes, or taken from the
/// alternative SMTP address when that holds an "@" after its first character; a slash that still
/// remains leaves the name alone. Headers are parsed in `workFolder`; headers that name no sender
/// keep what the properties say. When the headers' file there could not be written or read back
/// whole, `failure` (when given) says why.
QString GetSenderText(const CPropList& list, const QString& workFolder, QString* failure = nullptr);
