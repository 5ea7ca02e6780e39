#include "app/views/MainWindow.h"

#include "store/StoreTestSupport.h"
#include "store/views/StoreBackedView.h"
#include "store/views/StoreErrorView.h"

#include <QSplitter>
#include <gtest/gtest.h>

namespace pellora {

TEST(MainWindow, OpensTitledAtDefaultSizeWithThreeColumns)
{
    MainWindow window(test::openMemoryStore(), /*underTestHarness=*/false);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pellora AI"));
    EXPECT_EQ(window.size(), QSize(1400, 800));
    auto* columns = window.findChild<QSplitter*>(QStringLiteral("mainColumns"));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->count(), 3);
}

TEST(MainWindow, ShowsAnEmptyViewUnderTheTestHarness)
{
    MainWindow window(test::openMemoryStore(), /*underTestHarness=*/true);
    window.show();
    EXPECT_EQ(window.findChild<QSplitter*>(), nullptr);
    EXPECT_EQ(window.findChild<StoreErrorView*>(), nullptr);
}

TEST(MainWindow, ShowsTheStoreErrorWhenTheStoreDidNotOpen)
{
    ModelContainerResult failed;
    failed.error = StoreError{QStringLiteral("The file couldn’t be opened.")};
    MainWindow window(failed, /*underTestHarness=*/false);
    window.show();
    EXPECT_EQ(window.findChild<QSplitter*>(), nullptr);
    EXPECT_NE(window.findChild<StoreErrorView*>(), nullptr);
}

} // namespace pellora
