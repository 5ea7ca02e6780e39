#include "llm/StripMarkdown.h"

#include "base/IcuRegex.h"

#include <array>
#include <utility>

namespace pellora {

QString stripMarkdown(const QString& text)
{
    // Applied in this order, each to the whole text: bold before italic, so that "**" is never
    // read as two italic markers.
    static const std::array<std::pair<IcuRegex, QString>, 7> rules{{
        {IcuRegex(QStringLiteral(R"(\*\*([^*]+)\*\*)")), QStringLiteral("$1")},
        {IcuRegex(QStringLiteral(R"(__([^_]+)__)")), QStringLiteral("$1")},
        {IcuRegex(QStringLiteral(R"(\*([^*\n]+)\*)")), QStringLiteral("$1")},
        {IcuRegex(QStringLiteral(R"((?<!\w)_([^_]+)_(?!\w))")), QStringLiteral("$1")},
        {IcuRegex(QStringLiteral(R"((?m)^\s*\*\s+)")), QStringLiteral("- ")},
        {IcuRegex(QStringLiteral(R"((?m)^#{1,6}\s+)")), QString()},
        {IcuRegex(QStringLiteral(R"(`([^`]+)`)")), QStringLiteral("$1")},
    }};
    QString result = text;
    for (const auto& [pattern, replacement] : rules)
        result = pattern.replaceAll(result, replacement);
    return result;
}

} // namespace pellora
