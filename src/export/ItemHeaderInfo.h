#pragma once
// @short What the exporter knows about the item being converted: kind, RTF body, time, class, flags.

#include <QString>
#include <QtGlobal>

struct ItemHeaderInfo {
    QString kindWord = QStringLiteral("EMAIL");
    QString rtfBodyPath;
    qint64 deliveryTime = 0; // FILETIME
    QString messageClass;
    qint32 messageFlags = 0;
    QString subject;
    QString itemText;
    QString from;

    /// The text of the item header file the engine reads beside each item.
    QString Format() const;
};
