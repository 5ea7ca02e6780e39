/*
 * Splits a message's text into plain runs and citation markers, and resolves a marker's link back
 * to the message's source with that number. The link text is the one thing passed between the two
 * steps: citationText writes the prefix and digits, and citationSourceForLink expects the same
 * prefix and parses what follows. One shared pattern decides what counts as a marker, both for the
 * runs and for whether a separate sources control is offered.
 */
#include "chat/CitationText.h"

#include "base/IcuRegex.h"

#include <limits>

namespace pellora {
namespace {

// Compiled once, on the first call, and shared from then on.
const IcuRegex& markerPattern()
{
    static const IcuRegex pattern(QStringLiteral("\\[(\\d+)\\]"));
    return pattern;
}

// Accepts an optional sign followed by ASCII digits up to the end of the text: "007" and "+7" both
// give 7. Empty text, a lone sign, another character or a value beyond 64 bits gives nullopt.
std::optional<qint64> parseSignedDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the minimum fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // ICU's \d also matches decimal digits of other scripts, so a marker written with those
        // still becomes a link, but its number is refused here.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tested before multiplying, because signed overflow is undefined. With value at
        // -922337203685477580, digit 8 passes and gives exactly the minimum; digit 9 moves the
        // bound to -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign
        // does not fit.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

QList<CitationRun> citationText(const QString& content)
{
    QList<CitationRun> runs;
    const IcuRegex& pattern = markerPattern();
    // Without a usable pattern the message still shows, as one plain run.
    if (!pattern.isValid()) {
        if (!content.isEmpty())
            runs.append({content, false, std::nullopt});
        return runs;
    }
    qsizetype previousEnd = 0;
    for (const RegexMatch& match : pattern.findAll(content)) {
        const auto whole = match.group(0);
        const auto digits = match.group(1);
        if (!whole || !digits)
            continue;
        // For "See [2]." this adds "See ", then the marker, and the "." follows after the loop.
        // The test keeps empty runs out when markers touch, as in "[1][2]".
        if (previousEnd < whole->start)
            runs.append({content.mid(previousEnd, whole->start - previousEnd), false, std::nullopt});
        runs.append({content.mid(whole->start, whole->length), true,
                     QStringLiteral("citation://") + content.mid(digits->start, digits->length)});
        previousEnd = whole->start + whole->length;
    }
    if (previousEnd < content.size())
        runs.append({content.mid(previousEnd), false, std::nullopt});
    return runs;
}

std::optional<CitationSource> citationSourceForLink(const QString& rawLink, const ChatMessage& message)
{
    static const QString prefix = QStringLiteral("citation://");
    if (!rawLink.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    QStringView host = QStringView(rawLink).mid(prefix.size());
    for (qsizetype i = 0; i < host.size(); ++i) {
        if (host[i] == u'/' || host[i] == u'?' || host[i] == u'#') {
            host = host.left(i);
            break;
        }
    }
    if (host.isEmpty())
        return std::nullopt;
    const std::optional<qint64> number = parseSignedDecimal(host);
    if (!number || !message.sources)
        return std::nullopt;
    for (const CitationSource& source : *message.sources) {
        if (source.sourceNumber == *number)
            return source;
    }
    return std::nullopt;
}

bool showsSourcesControl(const ChatMessage& message)
{
    if (message.role != MessageRole::assistant || !message.sources || message.sources->isEmpty())
        return false;
    return !markerPattern().hasMatch(message.content);
}

} // namespace pellora
