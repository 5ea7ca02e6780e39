#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace pellora::test {

// The bytes of a file under tests/fixtures (`path` relative to it, "chat/chat-history.json");
// a missing file fails the test and gives nothing.
inline QByteArray fixtureBytes(const QString& path)
{
    QFile file(QStringLiteral(PELLORA_FIXTURES_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << path.toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace pellora::test
