/*
 * Makes a random QUuid and returns its text with braces, in upper case.
 */
#include "platform/Guid.h"

#include <QUuid>

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}
