#pragma once

#include "base/TextRange.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {

// One match of an IcuRegex: UTF-16 ranges in the searched text.
struct RegexMatch {
    TextRange range;
    // Capture group n at index n - 1; none for a group that took no part in the match.
    std::vector<std::optional<TextRange>> groups;

    // Group n (0 is the whole match); none when absent or out of range.
    std::optional<TextRange> group(int n) const;
    // The text of group n in `text` (the text that was searched); empty when absent.
    QString captured(QStringView text, int n = 0) const;
};

// A pattern in ICU regular-expression syntax, compiled once. Copies share the compiled pattern;
// every call makes its own matcher, so one IcuRegex may be used from several threads at once.
// A pattern that does not compile never matches, and errorString() says what is wrong with it.
class IcuRegex {
public:
    enum class Option : unsigned {
        NoOption = 0,
        CaseInsensitive = 0x1,
        MultiLine = 0x2, // ^ and $ match at every line start and end, not only at the text's ends
        DotAll = 0x4,    // . matches line breaks too
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit IcuRegex(const QString& pattern, Options options = Option::NoOption);
    ~IcuRegex();
    IcuRegex(const IcuRegex&);
    IcuRegex& operator=(const IcuRegex&);
    IcuRegex(IcuRegex&&) noexcept;
    IcuRegex& operator=(IcuRegex&&) noexcept;

    bool isValid() const;
    // A sentence saying why the pattern does not compile; empty when it does.
    QString errorString() const { return m_error; }
    QString pattern() const { return m_pattern; }
    Options options() const { return m_options; }
    int captureGroupCount() const;

    // True when the whole text matches.
    bool matchesEntirely(QStringView text) const;
    // True when the pattern matches somewhere in the text.
    bool hasMatch(QStringView text) const;
    // The first match that starts at or after UTF-16 offset `from`.
    std::optional<RegexMatch> firstMatch(QStringView text, qsizetype from = 0) const;
    // Every match, left to right, without overlaps. Should ICU give up part-way (a runaway
    // pattern exhausting its backtracking stack), the list ends there.
    QList<RegexMatch> findAll(QStringView text) const;
    // Replaces every match by the template, in which $n stands for capture group n and a
    // backslash takes the next character literally. When the template is not valid for this
    // pattern (a group it does not have), the text comes back unchanged and *error says why.
    QString replaceAll(QStringView text, QStringView replacementTemplate, QString* error = nullptr) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> m_compiled;
    QString m_pattern;
    Options m_options;
    QString m_error;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IcuRegex::Options)

} // namespace pellora
