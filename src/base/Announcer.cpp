/*
 * Emits the text untrimmed to its listeners, unless it is only whitespace.
 */
#include "base/Announcer.h"

namespace pellora {

void Announcer::announce(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    emit announced(text);
}

} // namespace pellora
