/*
 * Takes the onboarding screen through its idle, downloading and ready states with a fake chat
 * model in place of a real download. Each test opens a view, clicks its buttons or calls report()
 * and end() on the fake, and reads the view back at once, because the fake signals within the
 * call. What the view should find on opening, such as a model on disk, is set before open(). A
 * finished download does not complete onboarding by itself; that takes a click on one of the
 * view's buttons.
 */
#include "integrations/views/OnboardingView.h"

#include "integrations/views/FakeSettingsServices.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace pellora {
namespace {

class OnboardingViewTest : public testing::Test {
protected:
    test::SettingsFixture fixture;
    test::FakeChatModel& model = fixture.chatModel;

    // The caller owns the view, which is destroyed at the end of the test body and so before the
    // fixture it works on. Reduced motion is set before the view is first shown.
    std::unique_ptr<OnboardingView> open(bool reduceMotion = false)
    {
        auto view = std::make_unique<OnboardingView>(model, fixture.settings);
        view->setReduceMotion(reduceMotion);
        view->show();
        return view;
    }
    // A widget is visible only if its parents are too, so this relies on open() having shown the
    // view.
    static bool shown(const QWidget* widget) { return widget->isVisible(); }
};

TEST_F(OnboardingViewTest, IdleOffersTheDownloadOrASkip)
{
    auto view = open();
    EXPECT_EQ(view->state(), OnboardingDisplay::State::idle);
    EXPECT_TRUE(shown(view->skipButton()));
    EXPECT_EQ(view->downloadButton()->text(), QStringLiteral("Download AI Model"));
    // Negating the "or" demands that both buttons are hidden.
    EXPECT_FALSE(shown(view->cancelButton()) || shown(view->getStartedButton()));
    EXPECT_FALSE(view->isLogoPulsing());

    // The spy has to be in place before the click, since it records only what is emitted after its
    // creation.
    QSignalSpy completed(view.get(), &OnboardingView::completed);
    view->skipButton()->click();
    EXPECT_TRUE(fixture.settings.hasCompletedOnboarding());
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(OnboardingViewTest, AModelAlreadyOnDiskShowsReadyAtOnce)
{
    model.fileOnDisk = true;
    model.fileSize = 4'200'000'000;
    auto view = open();
    EXPECT_EQ(view->state(), OnboardingDisplay::State::ready);
    // Sizes are in decimal units: 4,200,000,000 / 1,000,000,000 is 4.2, where units of 1024 would
    // give 3.9.
    EXPECT_EQ(view->sizeLabel()->text(), QStringLiteral("Size: 4.2 GB"));
    ASSERT_TRUE(shown(view->getStartedButton()));
    // Showing the ready screen stores nothing; the click below does.
    EXPECT_FALSE(fixture.settings.hasCompletedOnboarding());
    view->getStartedButton()->click();
    EXPECT_TRUE(fixture.settings.hasCompletedOnboarding());
}

TEST_F(OnboardingViewTest, DownloadShowsProgressCancelsAndResumes)
{
    auto view = open();
    view->downloadButton()->click();
    EXPECT_EQ(view->state(), OnboardingDisplay::State::downloading);
    EXPECT_TRUE(view->isLogoPulsing());
    ASSERT_TRUE(shown(view->cancelButton()));

    // No expected size yet: the percentage alone.
    model.report(0.0, 0, -1);
    EXPECT_EQ(view->percentLabel()->text(), QStringLiteral("0%"));
    EXPECT_FALSE(shown(view->byteCountsLabel()));
    // 1,974,000,000 bytes are 1.974 GB and round to 2.0. The fraction 0.42 is passed separately
    // and gives the percentage.
    model.report(0.42, 1'974'000'000, 4'700'000'000);
    EXPECT_EQ(view->percentLabel()->text(), QStringLiteral("42%"));
    EXPECT_EQ(view->byteCountsLabel()->text(), QStringLiteral("(2.0 GB / 4.7 GB)"));
    // The bar counts in thousandths: 0.42 of 1000 is 420.
    EXPECT_EQ(view->progressBar()->value(), 420);

    view->cancelButton()->click();
    // The click runs the whole cancellation: the fake notes resume data, signals the state and
    // calls back with the cancelled result before click() returns.
    EXPECT_EQ(model.cancelCalls, 1);
    EXPECT_EQ(view->state(), OnboardingDisplay::State::idle);
    EXPECT_FALSE(view->errorAlert()->isVisible()) << "a cancellation is not an error";
    // The label follows the resume data left by the cancellation.
    EXPECT_EQ(view->downloadButton()->text(), QStringLiteral("Resume Download"));
    EXPECT_FALSE(view->isLogoPulsing());

    view->downloadButton()->click();
    EXPECT_EQ(model.downloadCalls, 2);
    model.end(DownloadEnd::completed());
    EXPECT_EQ(view->state(), OnboardingDisplay::State::ready) << "the user stays on the ready screen";
    EXPECT_FALSE(fixture.settings.hasCompletedOnboarding());
}

TEST_F(OnboardingViewTest, AFailedDownloadShowsItsOwnTextWithRetry)
{
    auto view = open();
    view->downloadButton()->click();
    // The tags in the message show that it reaches the alert as it came, neither stripped nor
    // escaped.
    model.end(DownloadEnd::failed(QStringLiteral("There isn’t enough free disk space. <b>4.7 GB</b> are needed.")));
    ASSERT_TRUE(view->errorAlert()->isVisible());
    EXPECT_EQ(view->errorAlert()->windowTitle(), QStringLiteral("Download Error"));
    EXPECT_EQ(view->errorAlert()->text(), QStringLiteral("There isn’t enough free disk space. <b>4.7 GB</b> are needed."));
    EXPECT_EQ(view->state(), OnboardingDisplay::State::idle);

    QPushButton* retry = nullptr;
    for (QAbstractButton* button : view->errorAlert()->buttons())
        if (button->text() == QLatin1String("Retry"))
            retry = qobject_cast<QPushButton*>(button);
    // Also fails if a button with that text exists but is not a QPushButton, since the cast then
    // gives null.
    ASSERT_NE(retry, nullptr);
    retry->click();
    EXPECT_FALSE(view->errorAlert()->isVisible());
    // One call from the first click and one from Retry. The fake had already ended the first
    // download, so the second is accepted as a new one.
    EXPECT_EQ(model.downloadCalls, 2);
    EXPECT_EQ(view->state(), OnboardingDisplay::State::downloading);
}

TEST_F(OnboardingViewTest, EscapeClosesTheDownloadErrorLikeItsOKAndRetriesNothing)
{
    auto view = open();
    view->downloadButton()->click();
    model.end(DownloadEnd::failed(QStringLiteral("The network connection was lost.")));
    QMessageBox* alert = view->errorAlert();
    ASSERT_TRUE(alert->isVisible());
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == QLatin1String("OK"))
            ok = button;
    ASSERT_NE(ok, nullptr);
    // The reject role matters for the next step: a message box takes its single reject button as
    // the one Escape presses.
    EXPECT_EQ(alert->buttonRole(ok), QMessageBox::RejectRole);

    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_FALSE(alert->isVisible());
    // Still the first call alone, so Escape did not act as Retry.
    EXPECT_EQ(model.downloadCalls, 1);
    EXPECT_EQ(view->state(), OnboardingDisplay::State::idle);
}

TEST_F(OnboardingViewTest, ReducedMotionStopsThePulse)
{
    auto view = open(true);
    view->downloadButton()->click();
    EXPECT_FALSE(view->isLogoPulsing());
    // The download is still running, so allowing motion again starts the pulse without a new
    // click.
    view->setReduceMotion(false);
    EXPECT_TRUE(view->isLogoPulsing());
    view->setReduceMotion(true);
    EXPECT_FALSE(view->isLogoPulsing());
    // Motion is allowed again first, so that the last check can fail only if hiding does not stop
    // the pulse.
    view->setReduceMotion(false);
    view->hide();
    EXPECT_FALSE(view->isLogoPulsing()) << "leaving the screen ends the pulse";
}

} // namespace
} // namespace pellora
