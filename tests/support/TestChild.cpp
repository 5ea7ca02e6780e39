/*
 * Relaunches the running executable with a GoogleTest filter and extra environment variables. Both
 * public functions share one helper and differ only in whether root's capabilities are dropped.
 * The process is returned without waiting for it to start or finish, so that is left to the
 * caller.
 */
#include "support/TestChild.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <unistd.h>

namespace pellora::test {

namespace {

std::unique_ptr<QProcess> startChild(const QString& filter, const QList<QPair<QString, QString>>& variables,
                                     bool withoutCapabilities)
{
    auto child = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    // A variable of the same name is replaced, and the later of two equal names wins.
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    child->setProcessEnvironment(environment);
    const QString self = QCoreApplication::applicationFilePath();
    const QString onlyThese = QStringLiteral("--gtest_filter=") + filter;
    // Other users start the executable directly, since dropping the bounding set itself needs
    // privilege.
    if (withoutCapabilities && ::geteuid() == 0)
        child->start(QStringLiteral("setpriv"), { QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-all"),
                                                  QStringLiteral("--"), self, onlyThese });
    else
        child->start(self, { onlyThese });
    return child;
}

} // namespace

std::unique_ptr<QProcess> startTestChild(const QString& filter, const QList<QPair<QString, QString>>& variables)
{
    return startChild(filter, variables, false);
}

std::unique_ptr<QProcess> startTestChildAsAUser(const QString& filter, const QList<QPair<QString, QString>>& variables)
{
    return startChild(filter, variables, true);
}

} // namespace pellora::test
