#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace pellora {

// Reading a model repository's file-list page on the model hub: its address, the GGUF download
// links it holds, the one a filter picks and the name the file is saved under.
class ModelHubLinks {
public:
    // The page of the repository's main branch ("<hub>/<owner>/<repository>/tree/main"); none when
    // the name is not one owner and one repository name.
    static std::optional<QUrl> pageAddress(const QString& hubOrigin, const QString& repositoryName);

    // Every GGUF download link of the page, in page order, made absolute with the hub's origin.
    // Each link is matched on its own, so two links on one line stay two; only links on the hub
    // itself (beginning with one "/") count.
    static QStringList candidateLinks(const QString& page, const QString& hubOrigin);

    // The first candidate in which the filter finds a match; none when no candidate matches.
    // Throws HuggingFaceFailure(invalidFilter) when there is a candidate and the filter is not a
    // valid regular expression.
    static std::optional<QString> chooseLink(const QStringList& candidates, const QString& filterPattern);

    // The file name for a link: the last component of its path, decoded. None when that is empty,
    // holds a path separator or a control character, begins with "." (".." included) or does not
    // end with ".gguf": such a link cannot name a file in our folder.
    static std::optional<QString> savedFileName(const QUrl& link);
    // The same rule for a name given by itself.
    static bool isSafeFileName(const QString& name);
};

} // namespace pellora
