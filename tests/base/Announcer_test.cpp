/*
 * Checks that texts are announced in call order, a repeated one again, and blank ones not at all.
 */
#include "base/Announcer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(Announcer, AnnouncesEveryNonEmptyTextInOrder)
{
    pellora::Announcer announcer;
    QSignalSpy spy(&announcer, &pellora::Announcer::announced);
    announcer.announce(QStringLiteral("Note saved"));
    announcer.announce(QString());
    announcer.announce(QStringLiteral("  "));
    announcer.announce(QStringLiteral("Note saved"));
    announcer.announce(QStringLiteral("Note restored"));

    // Five calls give three signals; the assert also guards the indexing below.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "Note saved");
    EXPECT_EQ(spy.at(1).at(0).toString(), "Note saved");
    EXPECT_EQ(spy.at(2).at(0).toString(), "Note restored");
}
