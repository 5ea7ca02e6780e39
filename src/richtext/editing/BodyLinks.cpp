/*
 * Decides what a link may do and finds addresses in plain text. A click goes through classifyLink,
 * which sorts the link into note, external or refused, and openBodyLink then acts on that result
 * alone. Detection is separate: detectLinks scans a whole text, and linkEndingAt runs the same
 * scan on a single word and converts the positions back. The one shared state is the replaceable
 * opener for external addresses.
 */
#include "richtext/editing/BodyLinks.h"

#include <QDesktopServices>
#include <QStringList>

namespace pellora {

namespace {

// Read and replaced on the GUI thread only, like every link click.
std::function<void(const QUrl&)>& externalOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

bool isLinkBreak(QChar c)
{
    // 0xFFFC is the object replacement character, which Qt puts where an inline image stands, so
    // an address ends at an image.
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == QChar(0xFFFC) || c.category() == QChar::Other_Control;
}

bool isTrailingPunctuation(QChar c)
{
    return QStringView(u".,;:!?'\")]}").contains(c);
}

// A mail link as the desktop gets it: the addresses, and of its fields only the subject and
// the body. Mail programs act on other fields (attach= sends a local file along), and a link
// in a pasted or imported note must not choose what leaves the machine.
QUrl mailAddressWithSubjectAndBody(const QUrl& url)
{
    QStringList kept;
    bool subjectSeen = false;
    bool bodySeen = false;
    // Kept encoded so that splitting at & can't cut a value in two: subject=a%26b stays a single
    // field.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& field : query.split(u'&', Qt::SkipEmptyParts)) {
        // The key is decoded before comparing, so a name written with percent escapes is still
        // recognised. The field itself is passed on in its encoded form.
        const QString key = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toLatin1()).trimmed();
        bool* seen = nullptr;
        if (key.compare(QLatin1String("subject"), Qt::CaseInsensitive) == 0)
            seen = &subjectSeen;
        else if (key.compare(QLatin1String("body"), Qt::CaseInsensitive) == 0)
            seen = &bodySeen;
        // Drops other fields and also repeats: the first subject and the first body win.
        if (seen == nullptr || *seen)
            continue;
        *seen = true;
        kept << field;
    }
    QUrl clean;
    clean.setScheme(QStringLiteral("mailto"));
    clean.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (!kept.isEmpty())
        clean.setQuery(kept.join(u'&'), QUrl::TolerantMode);
    return clean;
}

} // namespace

std::optional<QString> noteIDFromUrl(const QUrl& url)
{
    if (url.scheme() != QLatin1String("pellora") || url.host() != QLatin1String("note"))
        return std::nullopt;
    QString path = url.path();
    // Trailing slashes go first, or the last section would be empty: "/abc/" becomes "/abc" and
    // yields "abc". A path of just "/" is left as it is and yields an empty section.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.section(u'/', -1);
    if (last.isEmpty() || last == QLatin1String("/"))
        return std::nullopt;
    return last;
}

LinkTarget classifyLink(const QString& link)
{
    LinkTarget target;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return target;
    if (const std::optional<QString> id = noteIDFromUrl(url)) {
        target.kind = LinkTarget::Kind::note;
        target.noteID = *id;
        return target;
    }
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    if (web || mail) {
        target.kind = LinkTarget::Kind::external;
        target.url = mail ? mailAddressWithSubjectAndBody(url) : url;
    }
    return target;
}

bool openBodyLink(const QString& link, const std::function<void(const QString& noteId)>& openNote)
{
    const LinkTarget target = classifyLink(link);
    switch (target.kind) {
    case LinkTarget::Kind::note:
        // True means the link was of an accepted kind, not that something opened: it is returned
        // even without a callback.
        if (openNote)
            openNote(target.noteID);
        return true;
    case LinkTarget::Kind::external:
        if (externalOpener())
            externalOpener()(target.url);
        else
            QDesktopServices::openUrl(target.url);
        return true;
    case LinkTarget::Kind::refused: break;
    }
    return false;
}

void setExternalUrlOpenerForTesting(std::function<void(const QUrl&)> opener)
{
    externalOpener() = std::move(opener);
}

std::vector<DetectedLink> detectLinks(const QString& text)
{
    static const QLatin1String starts[] = {QLatin1String("https://"), QLatin1String("http://"),
                                           QLatin1String("mailto:"), QLatin1String("www.")};
    std::vector<DetectedLink> links;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        // An address must not start inside a word or right after a dot or slash, but an opening
        // bracket or quote before it is fine.
        const bool atWordStart = i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == u'.' || text[i - 1] == u'/');
        const QLatin1String* matched = nullptr;
        if (atWordStart) {
            for (const QLatin1String& start : starts) {
                if (QStringView(text).mid(i).startsWith(start, Qt::CaseInsensitive)) {
                    matched = &start;
                    break;
                }
            }
        }
        if (!matched) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && !isLinkBreak(text[end]))
            ++end;
        while (end > i && isTrailingPunctuation(text[end - 1]))
            --end;
        const int length = end - i;
        if (length <= int(matched->size())) {
            i = end + 1;
            continue;
        }
        QString url = text.mid(i, length);
        if (url.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            url.prepend(QLatin1String("http://"));
        if (QUrl(url, QUrl::StrictMode).isValid())
            links.push_back(DetectedLink{i, length, url});
        // Moves past the candidate even when it was not valid, so its inside isn't searched for a
        // second address.
        i = end;
    }
    return links;
}

std::optional<DetectedLink> linkEndingAt(const QString& paragraph, int end)
{
    if (end <= 0 || end > paragraph.size())
        return std::nullopt;
    int start = end;
    // If a break stands directly before end, the word is empty and no link is found.
    while (start > 0 && !isLinkBreak(paragraph[start - 1]))
        --start;
    const std::vector<DetectedLink> links = detectLinks(paragraph.mid(start, end - start));
    if (links.empty())
        return std::nullopt;
    DetectedLink link = links.back();
    // Only punctuation may stand between the address and the end of the word.
    for (int i = link.start + link.length; i < end - start; ++i)
        if (!isTrailingPunctuation(paragraph[start + i]))
            return std::nullopt;
    link.start += start;
    return link;
}

} // namespace pellora
