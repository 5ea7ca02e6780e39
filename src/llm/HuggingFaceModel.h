#pragma once

#include "llm/Quantization.h"
#include "llm/Template.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pellora {

// One model repository on the model hub, the prompt template its models need, and a filter that
// picks one GGUF file among the repository's files. The hub's address is the "modelHubHost"
// setting, read when an operation starts.
class HuggingFaceModel {
public:
    // Called with the completed fraction, 0 to 1, on the thread that does the transfer.
    using Progress = std::function<void(double fraction)>;

    HuggingFaceModel(QString name, Template promptTemplate, QString filterRegexPattern);
    // The filter matches any link holding the quantization's name in any letter case; without
    // one it matches the first link.
    HuggingFaceModel(QString name, const std::optional<Quantization>& quantization, Template promptTemplate);

    static HuggingFaceModel tinyLLaMA(Quantization quantization, const QString& systemPrompt);

    // Owner and repository joined by "/".
    const QString& name() const { return m_name; }
    const Template& promptTemplate() const { return m_template; }
    const QString& filterRegexPattern() const { return m_filterRegexPattern; }

    // The GGUF download link the filter picks on the repository's file-list page; none when no
    // link passes it. Blocking; throws HuggingFaceFailure.
    std::optional<QUrl> findLink() const;

    // Puts the repository's chosen file into the folder and gives its path. When a file name is
    // given and that file is in the folder already, it is the answer (progress 1) and nothing is
    // fetched. Otherwise the file keeps the name of its link, and a file of that name already in
    // the folder is the answer without a download. The future fails with a HuggingFaceFailure.
    QFuture<QString> download(const QString& folder, const std::optional<QString>& fileName, Progress progress) const;

private:
    QString m_name;
    Template m_template;
    QString m_filterRegexPattern;
};

// Downloads a file of the hub to the destination: the file appears there only when complete and
// a GGUF model file, and never replaces a file that is there already. Progress reports each
// change of the completed fraction. The future fails with a HuggingFaceFailure.
QFuture<void> downloadData(const QUrl& remote, const QString& destination, HuggingFaceModel::Progress progress);

} // namespace pellora
