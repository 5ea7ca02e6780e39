/*
 * Checks the label's text, accessible name and margin symbol, first over a monitor with no event
 * source, then over one whose source posts an event. A second test draws four cloud symbols by
 * name, without a label.
 */
#include "integrations/views/SyncStatusLabel.h"

#include "base/views/DrawnSymbol.h"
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
    // The corner pixel serves as the background; a single differing pixel between column 12 and
    // the text is enough.
    for (int x = 12; x < footer.contentsMargins().left() && !symbolDrawn; ++x)
        for (int y = 0; y < drawn.height() && !symbolDrawn; ++y)
            symbolDrawn = drawn.pixelColor(x, y) != drawn.pixelColor(0, 0);
    EXPECT_TRUE(symbolDrawn);

    SyncEventSource source;
    SyncMonitor mirrored(&source, false, false);
    SyncStatusLabel mirroredFooter(mirrored);
    // No event loop runs after this, so the text checked below must be in place when the call
    // returns.
    source.post(SyncEvent{std::nullopt, false, std::nullopt});
    EXPECT_EQ(mirroredFooter.text(), QStringLiteral("Syncing with the cloud\u2026"));
    EXPECT_EQ(mirroredFooter.accessibleName(), mirroredFooter.text());
}

// Without an icon theme every state still shows a cloud of its own, not a stand-in from the style.
TEST(SyncStatusLabel, EveryStateHasADrawnCloud)
{
    // Null at first, so the first symbol has to yield an image; later ones are compared with their
    // predecessor.
    QImage previous;
    for (const char* name : {"icloud.slash", "checkmark.icloud", "exclamationmark.icloud",
                             "arrow.triangle.2.circlepath.icloud"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isDrawnSymbol(QString::fromLatin1(name)));
        const QImage drawn = drawnSymbolPixmap(QString::fromLatin1(name), 32, Qt::black).toImage();
        EXPECT_NE(drawn, previous);
        previous = drawn;
    }
}

} // namespace
} // namespace pellora
