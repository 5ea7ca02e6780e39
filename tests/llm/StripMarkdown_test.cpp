/*
 * Checks stripMarkdown() against a table of exact results, covering marks that must go as well as
 * look-alikes that must stay, such as underscores inside a name, a hashtag or an unclosed bold.
 */
#include "llm/StripMarkdown.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(StripMarkdown, RemovesMarkUp)
{
    // The expected text is the whole output, so spacing counts too: an indented bullet loses its
    // indent and its extra space.
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"bold with asterisks", "The **launch** is Monday", "The launch is Monday"},
        {"bold with underscores", "The __launch__ is Monday", "The launch is Monday"},
        {"italic with asterisks", "An *important* note", "An important note"},
        {"italic within one line only", "a *b\nc* d", "a *b\nc* d"},
        {"italic with underscores", "An _important_ note", "An important note"},
        {"inner underscores stay", "call snake_case_name now", "call snake_case_name now"},
        {"bullet", "* one\n* two", "- one\n- two"},
        {"indented bullet", "   *  one", "- one"},
        {"blank line before a bullet goes", "Items:\n\n* one", "Items:\n- one"},
        {"heading", "## Plan\nText", "Plan\nText"},
        {"six marks", "###### Deep", "Deep"},
        {"hashtag stays", "#idea for later", "#idea for later"},
        {"inline code", "run `make` first", "run make first"},
        {"unfinished bold stays", "**Hel", "**Hel"},
        {"plain", "Nothing to do [1].", "Nothing to do [1]."},
        {"empty", "", ""},
    };
    // EXPECT_EQ lets the remaining cases run after a failure, and the streamed name tells which
    // one failed.
    for (const auto& c : cases)
        EXPECT_EQ(stripMarkdown(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.name;
}

} // namespace
} // namespace pellora
