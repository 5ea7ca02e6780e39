#include "support/TestChild.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace pellora::test {

std::unique_ptr<QProcess> startTestChild(const QString& filter, const QList<QPair<QString, QString>>& variables)
{
    auto child = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    return child;
}

} // namespace pellora::test
