#include "integrations/views/SyncStatusLabel.h"

#include "integrations/SyncMonitor.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(SyncStatusLabel, SaysWhereNotesLiveWithItsSymbolAndFollowsAMirroringStore)
{
    SyncMonitor local(nullptr, false, false);
    SyncStatusLabel footer(local);
    footer.resize(220, 60);
    footer.show();
    EXPECT_EQ(footer.text(), QStringLiteral("Notes are kept on this computer"));
    EXPECT_EQ(footer.accessibleName(), footer.text());
    // The symbol sits in the margin before the text.
    EXPECT_GT(footer.contentsMargins().left(), 12);
    const QImage drawn = footer.grab().toImage();
    bool symbolDrawn = false;
    for (int x = 12; x < footer.contentsMargins().left() && !symbolDrawn; ++x)
        for (int y = 0; y < drawn.height() && !symbolDrawn; ++y)
            symbolDrawn = drawn.pixelColor(x, y) != drawn.pixelColor(0, 0);
    EXPECT_TRUE(symbolDrawn);

    SyncEventSource source;
    SyncMonitor mirrored(&source, false, false);
    SyncStatusLabel mirroredFooter(mirrored);
    source.post(SyncEvent{std::nullopt, false, std::nullopt});
    EXPECT_EQ(mirroredFooter.text(), QStringLiteral("Syncing with the cloud\u2026"));
    EXPECT_EQ(mirroredFooter.accessibleName(), mirroredFooter.text());
}

} // namespace
} // namespace pellora
