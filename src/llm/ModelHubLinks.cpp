/*
 * Builds the address of a repository's file list, finds the GGUF download links in the page text,
 * picks one with a filter and derives a local file name from it. The steps run in that order and
 * share no state: the page text is passed in, and each link goes on as plain text or a QUrl. A
 * missing result comes back as nullopt or an empty list; an invalid filter throws instead.
 */
#include "llm/ModelHubLinks.h"

#include "base/IcuRegex.h"
#include "llm/HuggingFaceError.h"

namespace pellora {

std::optional<QUrl> ModelHubLinks::pageAddress(const QString& hubOrigin, const QString& repositoryName)
{
    static const IcuRegex repository(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]*/[A-Za-z0-9_][A-Za-z0-9._-]*"));
    if (!repository.matchesEntirely(repositoryName) || repositoryName.contains(QLatin1String("..")))
        return std::nullopt;
    const QUrl url(hubOrigin + QLatin1Char('/') + repositoryName + QStringLiteral("/tree/main"), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QStringList ModelHubLinks::candidateLinks(const QString& page, const QString& hubOrigin)
{
    // Inside one attribute value only: a link never runs on into the next one.
    static const IcuRegex link(QStringLiteral("(?<=href=\")/(?!/)[^\"\\r\\n]*\\.gguf\\?download=true"));
    QStringList links;
    for (const RegexMatch& match : link.findAll(page))
        links.append(hubOrigin + match.captured(page));
    return links;
}

std::optional<QString> ModelHubLinks::chooseLink(const QStringList& candidates, const QString& filterPattern)
{
    if (candidates.isEmpty())
        return std::nullopt;
    // Compiled after the empty check, so a bad filter is reported only when there is something to
    // filter.
    const IcuRegex filter(filterPattern);
    if (!filter.isValid())
        throw HuggingFaceFailure(HuggingFaceFailure::Kind::invalidFilter,
                                 QStringLiteral("The file filter \u201C%1\u201D is not a valid pattern: %2")
                                     .arg(filterPattern, filter.errorString()));
    for (const QString& candidate : candidates) {
        if (filter.hasMatch(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool ModelHubLinks::isSafeFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".gguf")))
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QString> ModelHubLinks::savedFileName(const QUrl& link)
{
    if (!link.isValid())
        return std::nullopt;
    // Split while still encoded, so that an encoded "/" stays inside its component and is then
    // refused rather than becoming a separator.
    const QString path = link.path(QUrl::FullyEncoded);
    // Without a "/", lastIndexOf gives -1 and the whole path is taken. The query is not part of
    // the path, so "/o/r/x.gguf?download=true" gives "x.gguf", while "a%2Fb.gguf" decodes to
    // "a/b.gguf" and is refused.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QUrl::fromPercentEncoding(last.toUtf8());
    if (!isSafeFileName(name))
        return std::nullopt;
    return name;
}

} // namespace pellora
