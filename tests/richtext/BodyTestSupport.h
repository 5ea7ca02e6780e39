#pragma once

#include "richtext/document/AttributedText.h"
#include "richtext/document/RtfReader.h"
#include "support/Fixtures.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace pellora::test {

inline QByteArray richTextFixture(const QString& name)
{
    return fixtureBytes(QStringLiteral("richtext/") + name);
}

// A fixture read as RTF; a read error fails the test.
inline AttributedText readRtfFixture(const char* name)
{
    const RtfReadResult result = readRtf(richTextFixture(QString::fromLatin1(name)));
    EXPECT_EQ(result.error, RtfReadError::none) << name;
    return result.text.value_or(AttributedText());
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
