/*
 * Drives a sync monitor with hand-made events and checks the status, sentence, symbol and last
 * success it derives from them. Events go from a source to the monitor as soon as they are posted,
 * so no event loop is needed. The time, zone and language are passed into each text function,
 * which keeps the expected sentences independent of the machine.
 */
#include "integrations/SyncMonitor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Defined before now, which uses it: objects at this level in one file are initialized in the
// order they are written.
const QTimeZone utc = QTimeZone::utc();
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), utc);

TEST(SyncMonitor, IsOffForGoodUnderTheHarnessOrTheTestSwitch)
{
    SyncEventSource source;
    // One switch at a time is on, which shows that either is enough by itself.
    for (const auto& [harness, inMemory] : {std::pair{true, false}, std::pair{false, true}}) {
        SyncMonitor monitor(&source, harness, inMemory);
        // A successful event is posted on purpose: a monitor that is off must neither change its
        // status nor remember the success.
        source.post(SyncEvent{now, true, std::nullopt});
        EXPECT_EQ(monitor.status(), SyncMonitor::Status::off());
        EXPECT_EQ(monitor.statusText(now, utc, english), "Sync is off in this test copy");
        EXPECT_EQ(monitor.symbolName(), "icloud.slash");
        EXPECT_FALSE(monitor.lastSuccess());
    }
}

TEST(SyncMonitor, WithNothingMirroringTheStoreItSaysTheNotesStayOnThisComputer)
{
    // A null source means nothing mirrors the store. With both switches off, this gives a
    // different sentence from the test copy's.
    SyncMonitor monitor(nullptr, false, false);
    EXPECT_EQ(monitor.status(), SyncMonitor::Status::off());
    EXPECT_EQ(monitor.statusText(now, utc, english), "Notes are kept on this computer");
    EXPECT_EQ(monitor.symbolName(), "icloud.slash");
    // The test copy's own sentence wins over the local store's.
    EXPECT_EQ(SyncMonitor(nullptr, true, false).statusText(now, utc, english), "Sync is off in this test copy");
}

TEST(SyncMonitor, FollowsStartedFinishedAndFailedEvents)
{
    SyncEventSource source;
    SyncMonitor monitor(&source, false, false);
    EXPECT_EQ(monitor.statusText(now, utc, english), "Checking the cloud…");
    // Attached after the monitor is built, so the count of 2 below stands for the started and the
    // finished event only.
    QSignalSpy statusChanges(&monitor, &SyncMonitor::statusChanged);

    // An event without an end date is one still running.
    source.post(SyncEvent{std::nullopt, false, std::nullopt});
    EXPECT_EQ(monitor.statusText(now, utc, english), "Syncing with the cloud…");
    source.post(SyncEvent{now, true, std::nullopt});
    EXPECT_EQ(monitor.statusText(now, utc, english), "Synced with the cloud just now");
    EXPECT_EQ(monitor.lastSuccess(), now);
    EXPECT_EQ(statusChanges.count(), 2);
    // The same event again changes nothing and tells nobody.
    source.post(SyncEvent{now, true, std::nullopt});
    EXPECT_EQ(statusChanges.count(), 2);

    // An end date without success is a failure. It lies 60 seconds after the success, so the last
    // success checked below would differ if failures were recorded there.
    source.post(SyncEvent{now.addSecs(60), false, SyncError{SyncMonitor::cloudErrorDomain, 9}});
    EXPECT_EQ(monitor.statusText(now, utc, english),
              "This device isn't signed in to the cloud. Sign in from the Settings app to sync your notes.");
    EXPECT_EQ(monitor.symbolName(), "exclamationmark.icloud");
    EXPECT_EQ(monitor.lastSuccess(), now); // a failure keeps the last success

    // The same code, 9, under another domain gets the general sentence: codes are only interpreted
    // within the cloud's own domain.
    source.post(SyncEvent{now, false, SyncError{"NSCocoaErrorDomain", 9}});
    EXPECT_EQ(monitor.status().message, SyncMonitor::defaultProblemMessage());
    // A failure that carries no error at all ends in the general sentence as well.
    source.post(SyncEvent{now, false, std::nullopt});
    EXPECT_EQ(monitor.status().message, "The cloud couldn't sync just now. It will try again by itself.");
}

TEST(SyncMonitor, ErrorSentencesByCode)
{
    // Several codes share a sentence, and 2 stands for those without one of their own, which get
    // the general text.
    const struct {
        int code;
        const char* sentence;
    } cases[] = {
        {3, "There's no internet connection. Notes will sync when it comes back."},
        {4, "There's no internet connection. Notes will sync when it comes back."},
        {6, "The cloud is busy. Sync will try again shortly."},
        {7, "The cloud is busy. Sync will try again shortly."},
        {23, "The cloud is busy. Sync will try again shortly."},
        {25, "Your cloud storage is full, so new changes can't be saved to the cloud."},
        {2, "The cloud couldn't sync just now. It will try again by itself."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncMonitor::syncErrorMessage({SyncMonitor::cloudErrorDomain, c.code}), c.sentence) << c.code;
}

TEST(SyncMonitor, RelativeTimes)
{
    // The expected clock times are formatted by the same locale, so the test doesn't depend on how
    // a Qt version writes short times.
    const QString shortTime = english.toString(QTime(14, 58), QLocale::ShortFormat);
    EXPECT_EQ(SyncMonitor::relativeSyncTime(now.addSecs(-30), now, utc, english), "just now");
    // A time slightly ahead of now, as with clocks that disagree, also reads "just now" rather
    // than as a future time.
    EXPECT_EQ(SyncMonitor::relativeSyncTime(now.addSecs(30), now, utc, english), "just now");
    // The limit lies between 89 and 90 seconds: 89 is still "just now", while 90 gives 14:58:30,
    // shown as a clock time.
    EXPECT_EQ(SyncMonitor::relativeSyncTime(now.addSecs(-89), now, utc, english), "just now");
    EXPECT_EQ(SyncMonitor::relativeSyncTime(now.addSecs(-90), now, utc, english),
              "at " + english.toString(QTime(14, 58, 30), QLocale::ShortFormat));
    EXPECT_EQ(SyncMonitor::relativeSyncTime(now.addSecs(-120), now, utc, english), "at " + shortTime);
    // On another day the clock time alone would be ambiguous, so the date comes first.
    EXPECT_EQ(SyncMonitor::relativeSyncTime(now.addDays(-1), now, utc, english),
              "on Mar 9, 2026, " + english.toString(QTime(15, 0), QLocale::ShortFormat));
}

} // namespace
} // namespace pellora
