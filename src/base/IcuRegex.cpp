/*
 * Wraps ICU's regular expressions for Qt strings. The constructor either compiles the pattern or
 * leaves m_compiled null and fills m_error, and the searches test that pointer before anything
 * else. They then alias the text, run a matcher made for that one call, and copy the offsets out
 * of it before it is destroyed. ICU reports trouble through a status code, which becomes no match,
 * a shorter list or an error text here.
 */
#include "base/IcuRegex.h"

#include "base/IcuSupport.h"

#include <unicode/regex.h>

namespace pellora {

using icu_support::readOnlyAlias;

// Only forward-declared in the header, which therefore needs no ICU include.
struct IcuRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The phrases are put into the middle of the constructor's sentence, so they start in lower case
// and have no full stop.
QString describeCompileError(UErrorCode code)
{
    switch (code) {
    case U_REGEX_MISMATCHED_PAREN:
        return QStringLiteral("a parenthesis is not matched");
    case U_REGEX_MISSING_CLOSE_BRACKET:
        return QStringLiteral("a \"[\" set is not closed");
    case U_REGEX_BAD_ESCAPE_SEQUENCE:
        return QStringLiteral("a backslash escape is not recognised");
    // Three codes share one phrase: a{5,2}, for instance, has a maximum below its minimum.
    case U_REGEX_BAD_INTERVAL:
    case U_REGEX_MAX_LT_MIN:
    case U_REGEX_NUMBER_TOO_BIG:
        return QStringLiteral("a repetition count in braces is not valid");
    case U_REGEX_INVALID_RANGE:
        return QStringLiteral("a character range is in the wrong order");
    case U_REGEX_PROPERTY_SYNTAX:
        return QStringLiteral("a character property is not valid");
    case U_REGEX_INVALID_BACK_REF:
        return QStringLiteral("a back reference names a group that does not exist");
    case U_REGEX_LOOK_BEHIND_LIMIT:
        return QStringLiteral("a look-behind has no bounded length");
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME:
        return QStringLiteral("a group name is not valid");
    default:
        return QStringLiteral("it is not a valid regular expression");
    }
}

// The bits of Option are this class's own and differ from ICU's, so they are translated one by one
// instead of cast.
uint32_t icuFlags(IcuRegex::Options options)
{
    uint32_t flags = 0;
    if (options.testFlag(IcuRegex::Option::CaseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.testFlag(IcuRegex::Option::MultiLine))
        flags |= UREGEX_MULTILINE;
    if (options.testFlag(IcuRegex::Option::DotAll))
        flags |= UREGEX_DOTALL;
    return flags;
}

// Call it only right after a successful find(): the matcher has no offsets to give otherwise.
// ICU's end is exclusive, so a match from 3 to 7 becomes a range with start 3 and length 4.
RegexMatch currentMatch(const icu::RegexMatcher& matcher)
{
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    const int32_t start = matcher.start(status);
    match.range = TextRange{start, matcher.end(status) - start};
    const int32_t groupCount = matcher.groupCount();
    match.groups.reserve(static_cast<size_t>(groupCount));
    for (int32_t g = 1; g <= groupCount; ++g) {
        // ICU gives -1 for a group that took no part in the match. An empty entry is still
        // appended for it, since group() finds group n by its position.
        const int32_t groupStart = matcher.start(g, status);
        if (U_FAILURE(status) || groupStart < 0)
            match.groups.push_back(std::nullopt);
        else
            match.groups.push_back(TextRange{groupStart, matcher.end(g, status) - groupStart});
    }
    return match;
}

} // namespace

std::optional<TextRange> RegexMatch::group(int n) const
{
    if (n == 0)
        return range;
    if (n < 0 || n > static_cast<int>(groups.size()))
        return std::nullopt;
    return groups[static_cast<size_t>(n - 1)];
}

QString RegexMatch::captured(QStringView text, int n) const
{
    const std::optional<TextRange> r = group(n);
    // The range is checked against the text given here, because a caller could pass a shorter one
    // than was searched.
    if (!r || r->start < 0 || r->end() > text.size())
        return {};
    return text.mid(r->start, r->length).toString();
}

IcuRegex::IcuRegex(const QString& pattern, Options options)
    : m_pattern(pattern)
    , m_options(options)
{
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(readOnlyAlias(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        // ICU counts from 0 and the message from 1, so offset 4 is shown as character 5. A
        // negative offset means no known position, and the message then leaves it out.
        const QString where = parseError.offset >= 0
                                  ? QStringLiteral(" (at character %1)").arg(parseError.offset + 1)
                                  : QString();
        // One arg() call with three strings fills all the places in a single pass, so a "%2"
        // inside the user's pattern is not taken for a place to fill.
        m_error = QStringLiteral("The pattern \"%1\" can't be used: %2%3.")
                      .arg(pattern, describeCompileError(status), where);
        return;
    }
    // Filled while it is still mutable; m_compiled then shares it as const, which is what lets
    // copies use it together.
    auto holder = std::make_shared<Compiled>();
    holder->pattern = std::move(compiled);
    m_compiled = std::move(holder);
}

IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(const IcuRegex&) = default;
IcuRegex& IcuRegex::operator=(const IcuRegex&) = default;
// Moving leaves the source's m_compiled null, so the source then behaves like a pattern that did
// not compile, but without an error text.
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;

bool IcuRegex::isValid() const { return m_compiled != nullptr; }

int IcuRegex::captureGroupCount() const
{
    if (!m_compiled)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU gives the group count through a matcher; no input text is needed for it.
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(status));
    return U_SUCCESS(status) && matcher ? matcher->groupCount() : 0;
}

bool IcuRegex::matchesEntirely(QStringView text) const
{
    if (!m_compiled)
        return false;
    // The matcher refers to this string instead of copying it, so it must be a named variable
    // declared before the matcher: it is then destroyed after it. The same holds in the other
    // searches.
    const icu::UnicodeString input = readOnlyAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    // matches() has to cover the whole input: the pattern b fails on "abc" here, while hasMatch()
    // finds it.
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

bool IcuRegex::hasMatch(QStringView text) const
{
    return firstMatch(text).has_value();
}

std::optional<RegexMatch> IcuRegex::firstMatch(QStringView text, qsizetype from) const
{
    // An offset equal to the size is allowed, because an empty match, such as that of $, can sit
    // at the very end.
    if (!m_compiled || from < 0 || from > text.size())
        return std::nullopt;
    const icu::UnicodeString input = readOnlyAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return std::nullopt;
    // The text before the offset still counts as context: look-behinds can see it, and ^b does not
    // match "ab" from offset 1, as that is no start of the text.
    const bool found = matcher->find(static_cast<int64_t>(from), status);
    if (U_FAILURE(status) || !found)
        return std::nullopt;
    return currentMatch(*matcher);
}

QList<RegexMatch> IcuRegex::findAll(QStringView text) const
{
    QList<RegexMatch> matches;
    if (!m_compiled)
        return matches;
    const icu::UnicodeString input = readOnlyAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return matches;
    // find() steps past an empty match by itself, so this loop always advances.
    while (matcher->find(status) && U_SUCCESS(status))
        matches.append(currentMatch(*matcher));
    return matches;
}

QString IcuRegex::replaceAll(QStringView text, QStringView replacementTemplate, QString* error) const
{
    // Cleared first, so that a string reused from an earlier call does not keep an old message.
    if (error)
        error->clear();
    if (!m_compiled) {
        if (error)
            *error = m_error;
        return text.toString();
    }
    const icu::UnicodeString input = readOnlyAlias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) {
        if (error)
            *error = QStringLiteral("The text could not be searched with the pattern \"%1\".").arg(m_pattern);
        return text.toString();
    }
    // With the pattern (\w+)-(\w+) and the template "$2 $1", "left-right" becomes "right left".
    const icu::UnicodeString replaced = matcher->replaceAll(readOnlyAlias(replacementTemplate), status);
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("The replacement \"%1\" can't be used with the pattern \"%2\": it refers to "
                                    "a group the pattern does not have, or ends in a lone \"\\\" or \"$\".")
                         .arg(replacementTemplate.toString(), m_pattern);
        return text.toString();
    }
    return icu_support::toQString(replaced);
}

} // namespace pellora
