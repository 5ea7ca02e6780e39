/*
 * Exercises the view that stands between a window and the store. From the result of opening a
 * container it shows the content a callback builds, an error view, or a bare widget when the last
 * constructor argument is true. The content is built on show rather than in the constructor, so
 * the tests construct the view, show it and then inspect shownView(). The last test goes through a
 * real file to check that a failed open leaves it alone.
 */
#include "app/views/StoreBackedView.h"

#include "store/AppEntities.h"
#include "store/ModelContext.h"
#include "store/StoreTestSupport.h"
#include "app/views/StoreErrorView.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>

namespace pellora {
namespace {

TEST(StoreBackedViewTest, ShowsTheContentBuiltWithTheOpenContainer)
{
    const auto outcome = test::openMemoryStore();
    ASSERT_TRUE(outcome.isOpen());
    int builds = 0;
    ModelContainer* seen = nullptr;
    StoreBackedView view(outcome, [&](ModelContainer& container) {
        ++builds;
        // The address is kept to prove that the callback gets the very container held in the
        // outcome.
        seen = &container;
        auto* content = new QLabel(QStringLiteral("notes"));
        content->setObjectName(QStringLiteral("content"));
        return content;
    }, false);
    EXPECT_EQ(builds, 0) << "nothing is built before the view is shown";
    view.show();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(seen, outcome.container.get());
    ASSERT_NE(view.shownView(), nullptr);
    EXPECT_EQ(view.shownView()->objectName(), QStringLiteral("content"));
    // Showing the view a second time has to reuse the content: a rebuild would raise the count to
    // 2.
    view.hide();
    view.show();
    EXPECT_EQ(builds, 1);
}

TEST(StoreBackedViewTest, UnderTheTestHarnessShowsAnEmptyViewAndNeverBuildsTheContent)
{
    // The flag wins over the outcome: an open store and a failed one must both give the bare view,
    // with neither content nor error in it.
    for (const auto& outcome : { test::openMemoryStore(), ModelContainerResult { nullptr, StoreError { QStringLiteral("broken") } } }) {
        bool built = false;
        StoreBackedView view(outcome, [&built](ModelContainer&) {
            built = true;
            return new QWidget;
        }, true);
        view.show();
        EXPECT_FALSE(built);
        ASSERT_NE(view.shownView(), nullptr);
        EXPECT_EQ(qobject_cast<StoreErrorView*>(view.shownView()), nullptr);
        EXPECT_TRUE(view.shownView()->findChildren<QWidget*>().isEmpty());
    }
}

TEST(StoreBackedViewTest, AFailedStoreShowsTheSameErrorInEveryWindow)
{
    const ModelContainerResult failed { nullptr, StoreError { QStringLiteral("The file “<b>x</b>” couldn’t be opened.") } };
    // Two views over one failed result stand for two windows, which must not differ in what they
    // tell.
    for (int window = 0; window < 2; ++window) {
        bool built = false;
        StoreBackedView view(failed, [&built](ModelContainer&) {
            built = true;
            return new QWidget;
        }, false);
        view.show();
        EXPECT_FALSE(built);
        auto* errorView = qobject_cast<StoreErrorView*>(view.shownView());
        ASSERT_NE(errorView, nullptr);
        auto* title = errorView->findChild<QLabel*>(QStringLiteral("storeErrorTitle"));
        auto* description = errorView->findChild<QLabel*>(QStringLiteral("storeErrorDescription"));
        auto* details = errorView->findChild<QLabel*>(QStringLiteral("storeErrorDetails"));
        ASSERT_TRUE(title && description && details);
        EXPECT_EQ(title->text(), QStringLiteral("Couldn't Open Your Notes"));
        EXPECT_EQ(description->text(),
                  QStringLiteral("Pellora AI couldn't open its database. Your notes have not been changed or deleted. Restart the "
                                 "app; if this keeps happening, make sure your device has free storage and that your home folder "
                                 "is available."));
        EXPECT_EQ(details->text(), failed.error->message);
        EXPECT_EQ(details->textFormat(), Qt::PlainText);
        EXPECT_TRUE(details->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        EXPECT_TRUE(details->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        // Selecting the full length shows that the whole message can be copied. Had the label
        // rendered the tags, the selected text would lack them.
        details->setSelection(0, static_cast<int>(details->text().size()));
        EXPECT_EQ(details->selectedText(), failed.error->message);
    }
}

// What the user sees when the store file was overwritten: the error view, and the file untouched.
TEST(StoreBackedViewTest, AStoreFileOfRandomBytesShowsTheErrorViewAndStaysUnchanged)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Pellora/default.store"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. fillRange counts 32-bit words, so 262144
    // bytes take 65536 values and no uninitialized byte is left.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    {
        // The inner scope closes the file, so the bytes are written out before the store opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const auto outcome = ModelContainer::create(appEntities(), StoreConfiguration { false, path });
    ASSERT_FALSE(outcome.isOpen());
    StoreBackedView view(outcome, [](ModelContainer&) { return new QWidget; }, false);
    view.resize(1400, 800);
    view.show();
    auto* errorView = qobject_cast<StoreErrorView*>(view.shownView());
    ASSERT_NE(errorView, nullptr);
    EXPECT_TRUE(errorView->error().message.contains(path));

    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QString shotPath = QDir::current().filePath(QStringLiteral("store-error-view.png"));
    EXPECT_TRUE(shot.save(shotPath)) << shotPath.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // A single entry, hidden files included, means the failed open left no journal, lock or
    // renamed copy beside the store.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("default.store") });
}

} // namespace
} // namespace pellora
