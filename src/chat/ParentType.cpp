/*
 * Converts record kinds to their stored strings and back; both functions must use identical
 * spellings, or a written kind would not read back.
 */
#include "chat/ParentType.h"

namespace pellora {

QString rawValue(ParentType type)
{
    switch (type) {
    case ParentType::note:
        return QStringLiteral("NOTE");
    case ParentType::transcript:
        return QStringLiteral("TRANSCRIPT");
    }
    return {};
}

std::optional<ParentType> parentTypeFromRawValue(QStringView raw)
{
    if (raw == u"NOTE")
        return ParentType::note;
    if (raw == u"TRANSCRIPT")
        return ParentType::transcript;
    return std::nullopt;
}

} // namespace pellora
