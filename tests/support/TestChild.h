#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>

#include <memory>

namespace pellora::test {

// Starts this test executable again as a child process that runs only the tests `filter` names,
// with `variables` added to its environment. Child tests skip themselves unless their variable
// is set, so they do nothing in the normal run.
std::unique_ptr<QProcess> startTestChild(const QString& filter, const QList<QPair<QString, QString>>& variables);

} // namespace pellora::test
