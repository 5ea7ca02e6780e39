/*
 * Makes record identifiers from random UUIDs, upper-cased because toString gives lower case.
 */
#include "store/RecordId.h"

#include <QUuid>

namespace pellora {

QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace pellora
