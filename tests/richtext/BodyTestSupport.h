#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace pellora::test {

inline QByteArray richTextFixture(const QString& name)
{
    QFile file(QStringLiteral(PELLORA_FIXTURES_DIR "/richtext/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return file.readAll();
}

// The attributes over the first occurrence of needle; fails the test when the needle is
// missing or its characters do not share one set of attributes.
inline TextAttributes attributesOver(const AttributedText& text, const QString& needle)
{
    const qsizetype at = text.string().indexOf(needle);
    if (at < 0) {
        ADD_FAILURE() << "text lacks \"" << needle.toStdString() << "\"";
        return {};
    }
    const AttributedText::Run& run = text.runAt(int(at));
    EXPECT_GE(run.end(), int(at + needle.size())) << "attributes change inside \"" << needle.toStdString() << "\"";
    return run.attributes;
}

inline TextAttributes bodyAttributes(double size, bool bold = false, bool italic = false)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(size, bold, italic);
    attributes.colorRole = ColorRole::label;
    return attributes;
}

} // namespace pellora::test
