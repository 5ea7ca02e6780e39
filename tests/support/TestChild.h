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

// As startTestChild, for a child that must meet file permissions as an ordinary user does: run
// as root, it starts without any capability, inherited or to be regained (setpriv), so nothing
// lets it write, read or take over a file its permissions refuse it.
std::unique_ptr<QProcess> startTestChildAsAUser(const QString& filter, const QList<QPair<QString, QString>>& variables);

} // namespace pellora::test
