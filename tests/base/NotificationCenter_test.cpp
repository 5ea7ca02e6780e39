/*
 * Checks how NotificationCenter hands a posted value to the observers registered under a name.
 * Delivery runs inside post, on the caller's thread and in registration order, so the tests can
 * look at their counters and lists as soon as post returns. An observer ends with its context
 * object or through its token, also in the middle of a delivery. The last test swaps the shared
 * centre and puts it back.
 */
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>
#include <thread>

using pellora::NotificationCenter;

namespace {
const QString openNote = pellora::NotificationName::openNote;
const QString createNewNote = pellora::NotificationName::createNewNote;
} // namespace

TEST(NotificationCenter, DeliversToObserversOfTheNameInRegistrationOrder)
{
    NotificationCenter center;
    QStringList calls;
    // Declared after the centre and the list, so it is destroyed before them and its observers go
    // while both still exist.
    QObject context;
    center.addObserver(openNote, &context, [&](const QVariant& id) { calls << "first " + id.toString(); });
    center.addObserver(createNewNote, &context, [&](const QVariant&) { calls << "other name"; });
    // A null context ties the observer to no object; it stays until its token is removed or the
    // centre goes.
    center.addObserver(openNote, nullptr, [&](const QVariant& id) { calls << "second " + id.toString(); });

    center.post(openNote, QStringLiteral("note-7"));
    EXPECT_EQ(calls, (QStringList{"first note-7", "second note-7"}));

    calls.clear();
    // Posting a name without observers is allowed and does nothing. Posting without a value still
    // reaches those who listen.
    center.post(QStringLiteral("nobodyListens"));
    center.post(createNewNote);
    EXPECT_EQ(calls, QStringList{"other name"});
}

TEST(NotificationCenter, DeliversOnThePostingThreadBeforePostReturns)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    center.addObserver(openNote, nullptr, [&](const QVariant&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center.post(openNote);
    });
    // The join makes both ids visible to this thread before they are compared.
    poster.join();
    EXPECT_EQ(deliveredOn, postedOn);
}

TEST(NotificationCenter, ObserversGoWithTheirContextOrTheirToken)
{
    NotificationCenter center;
    int contextCalls = 0;
    int tokenCalls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver(openNote, context.get(), [&](const QVariant&) { ++contextCalls; });
    const auto token = center.addObserver(openNote, nullptr, [&](const QVariant&) { ++tokenCalls; });
    // Zero is never a real token here, so it can stand for "no observer", as it does in the
    // removal below.
    EXPECT_NE(token, 0u);
    EXPECT_EQ(center.observerCount(openNote), 2);

    // Destroying the context is enough to unregister: the count falls from 2 to 1 without a call
    // to the centre.
    context.reset();
    center.post(openNote);
    EXPECT_EQ(contextCalls, 0);
    EXPECT_EQ(tokenCalls, 1);
    EXPECT_EQ(center.observerCount(openNote), 1);

    center.removeObserver(token);
    // Removing a token twice, removing zero or removing an unknown number must change nothing, so
    // callers needn't track whether an observer is still registered.
    center.removeObserver(token);
    center.removeObserver(0);
    center.removeObserver(12345);
    center.post(openNote);
    EXPECT_EQ(tokenCalls, 1);
    EXPECT_EQ(center.observerCount(openNote), 0);
}

TEST(NotificationCenter, ObserversMayChangeTheListDuringDelivery)
{
    NotificationCenter center;
    QStringList calls;
    QObject firstContext;
    auto victimContext = std::make_unique<QObject>();
    // Both tokens are declared before the handler that captures them by reference, because they
    // get their values only when addObserver returns, and the handler reads them later, during the
    // post.
    NotificationCenter::Token selfToken = 0;
    NotificationCenter::Token laterToken = 0;

    selfToken = center.addObserver(openNote, &firstContext, [&](const QVariant&) {
        calls << "self-removing";
        // Removing itself while its own handler runs, and a later observer not yet called.
        center.removeObserver(selfToken);
        // An observer removed before its turn must not be called in the delivery under way, so the
        // centre can't simply run through a list copied at the start.
        center.removeObserver(laterToken);
        // Destroying the context of another later observer.
        victimContext.reset();
        // Adding an observer: it first hears the next post.
        center.addObserver(openNote, &firstContext, [&](const QVariant&) { calls << "added"; });
        // The handler still uses its captures after removing itself, so they must stay alive until
        // it returns.
        calls << "self-removing still running";
    });
    laterToken = center.addObserver(openNote, nullptr, [&](const QVariant&) { calls << "removed before its turn"; });
    center.addObserver(openNote, victimContext.get(), [&](const QVariant&) { calls << "context died"; });
    center.addObserver(openNote, nullptr, [&](const QVariant&) { calls << "last"; });

    center.post(openNote);
    // Of the four observers registered before the post, two lose their turn and the one added
    // meanwhile isn't heard yet.
    EXPECT_EQ(calls, (QStringList{"self-removing", "self-removing still running", "last"}));

    calls.clear();
    center.post(openNote);
    // What remains is "last" and the observer added during the first post, which comes after it in
    // registration order.
    EXPECT_EQ(calls, (QStringList{"last", "added"}));
}

TEST(NotificationCenter, AnObserverMayPostAgain)
{
    NotificationCenter center;
    QStringList calls;
    center.addObserver(createNewNote, nullptr, [&](const QVariant&) {
        calls << "create";
        // A post from within a handler is delivered in full before the handler goes on. A plain
        // lock held during delivery would block here.
        center.post(openNote, QStringLiteral("new-id"));
    });
    center.addObserver(openNote, nullptr, [&](const QVariant& id) { calls << "open " + id.toString(); });
    center.post(createNewNote);
    EXPECT_EQ(calls, (QStringList{"create", "open new-id"}));
}

TEST(NotificationCenter, DestroyingTheCentreBeforeAContextIsSafe)
{
    // Lives outside the block, so it outlasts the centre; its destruction must not reach back into
    // an object that is gone.
    QObject context;
    {
        NotificationCenter center;
        center.addObserver(openNote, &context, [](const QVariant&) {});
    }
    SUCCEED(); // `context` is destroyed after the centre without touching it.
}

TEST(NotificationCenter, SharedCentreCanBeReplacedInTests)
{
    NotificationCenter& original = NotificationCenter::shared();
    NotificationCenter replacement;
    // The centre is handed over by address and stays a local of this test, so the swap has to be
    // undone before the test ends.
    NotificationCenter::setSharedForTesting(&replacement);
    int calls = 0;
    replacement.addObserver(openNote, nullptr, [&](const QVariant&) { ++calls; });
    NotificationCenter::shared().post(openNote);
    // An ASSERT would leave the test here on failure and skip the reset below.
    EXPECT_EQ(calls, 1);
    NotificationCenter::setSharedForTesting(nullptr);
    // Null brings back the very same centre as before, with whatever observers it has, not a new
    // one.
    EXPECT_EQ(&NotificationCenter::shared(), &original);
}
