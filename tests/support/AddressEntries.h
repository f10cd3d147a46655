#pragma once
// @short Recipients as (name, address) pairs, read from a reader's JSON and shown in one line for
// comparing.

#include <QJsonArray>
#include <QList>
#include <QString>

#include <string>
#include <utility>

namespace testsupport {

/// (name, address); an empty address is a name alone.
using AddressEntries = QList<std::pair<QString, QString>>;

/// Entries from a JSON array of [name, address] pairs.
inline AddressEntries JsonAddressEntries(const QJsonArray& array)
{
    AddressEntries out;
    for (const QJsonValue& v : array)
        out.append({v.toArray().at(0).toString(), v.toArray().at(1).toString()});
    return out;
}

inline std::string ShowAddressEntries(const AddressEntries& entries)
{
    std::string s;
    for (const auto& [name, address] : entries)
        s += "[" + name.toStdString() + "|" + address.toStdString() + "]";
    return s;
}

} // namespace testsupport
