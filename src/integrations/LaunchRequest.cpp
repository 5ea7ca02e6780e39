/*
 * Reads the command line in one pass: known options set the action, arguments without a leading
 * dash become candidates, and the candidates are then cut down to acceptable note links.
 */
#include "integrations/LaunchRequest.h"

namespace pellora {
namespace {

const QString noteLinkScheme = QStringLiteral("pellora:");

} // namespace

QStringList LaunchRequest::noteLinksAmong(const QStringList& candidates)
{
    QStringList links;
    for (const QString& candidate : candidates) {
        // The limit counts links kept, not candidates seen, so twenty ordinary file names ahead of
        // a link do not crowd it out.
        if (links.size() == linkLimit)
            break;
        if (candidate.startsWith(noteLinkScheme) && candidate.size() <= linkLengthLimit)
            links.append(candidate);
    }
    return links;
}

LaunchRequest LaunchRequest::fromArguments(const QStringList& arguments)
{
    LaunchRequest request;
    QStringList positional;
    // Index 0 is the program, so an empty list leaves the defaults.
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments.at(at);
        if (argument == QLatin1String("--quick-note"))
            request.action = Action::quickNote;
        else if (argument == QLatin1String("--new-window"))
            request.action = Action::newWindow;
        else if (argument == QLatin1String("--background"))
            request.action = Action::background;
        else if (!argument.startsWith(u'-'))
            positional.append(argument);
    }
    request.noteLinks = noteLinksAmong(positional);
    return request;
}

} // namespace pellora
