#include "app/views/MainWindow.h"

#include <QSplitter>
#include <gtest/gtest.h>

namespace pellora {

TEST(MainWindow, OpensTitledAtDefaultSizeWithThreeColumns)
{
    MainWindow window(/*emptyContent=*/false);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pellora AI"));
    EXPECT_EQ(window.size(), QSize(1400, 800));
    auto* columns = window.findChild<QSplitter*>(QStringLiteral("mainColumns"));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->count(), 3);
}

TEST(MainWindow, ShowsAnEmptyViewUnderTheTestHarness)
{
    MainWindow window(/*emptyContent=*/true);
    EXPECT_EQ(window.findChild<QSplitter*>(), nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pellora AI"));
}

} // namespace pellora
