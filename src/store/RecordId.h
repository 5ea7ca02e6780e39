#pragma once

#include <QString>

namespace pellora {

// A new random identifier in the records' text form: 36 upper-case hexadecimal digits and
// hyphens, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString newRecordId();

} // namespace pellora
