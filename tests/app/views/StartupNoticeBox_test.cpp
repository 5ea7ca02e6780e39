/*
 * Checks that start-up notices open in a window-modal box without holding up the caller, and that
 * the box deletes itself once dismissed.
 */
#include "app/views/StartupNoticeBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace pellora {
namespace {

TEST(StartupNoticeBox, OpensOverTheWindowWithoutWaitingAndShowsPathsAsTheyAre)
{
    QWidget window;
    window.show();
    EXPECT_EQ(showStartupNotices(window, {}), nullptr) << "nothing to tell, nothing shown";

    // The tags in the path would vanish if the box rendered markup, so both the exact text and the
    // format are compared below.
    const QStringList notices { QStringLiteral("First sentence kept as “/home/u/<b>odd</b>.conf.corrupt-1”."),
                                QStringLiteral("Second sentence.") };
    QPointer<QMessageBox> box = showStartupNotices(window, notices);
    ASSERT_NE(box, nullptr);
    // Returned at once: the box is open, not run in a loop of its own.
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), notices.join(QStringLiteral("\n\n")));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Some Files Couldn't Be Read"));

    box->button(QMessageBox::Ok)->click();
    // Deferred deletes normally wait for an event loop, which this test does not run, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "the box goes once closed";
}

} // namespace
} // namespace pellora
