// The tag entry of the new-note sheet: suggestions, adding, picking and removing tags, and when
// the suggestion list shows.
#include "notes/NewNoteSheetModel.h"
#include "notes/TagSuggestions.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace pellora;

TEST(TagSuggestions, PrefixMatchesFirstThenContainingOnes)
{
    const QStringList existing {"network", "homework", "work-log", "Work"};
    EXPECT_EQ(tagSuggestions("wo", existing, {}), (QStringList {"Work", "work-log", "homework", "network"}));
    EXPECT_EQ(tagSuggestions("WO", existing, {}), (QStringList {"Work", "work-log", "homework", "network"}));
    EXPECT_TRUE(tagSuggestions("", existing, {}).isEmpty());
    EXPECT_TRUE(tagSuggestions("zz", existing, {}).isEmpty());
}

TEST(TagSuggestions, AtMostFiveAndNotTheNotesOwn)
{
    const QStringList existing {"a1", "a2", "a3", "a4", "a5", "a6", "ba"};
    EXPECT_EQ(tagSuggestions("a", existing, {}), (QStringList {"a1", "a2", "a3", "a4", "a5"}));
    // Exact spelling leaves a tag out; another case does not.
    EXPECT_EQ(tagSuggestions("wo", {"Work", "work"}, {"work"}), (QStringList {"Work"}));
    // A typed blank is part of the query.
    EXPECT_EQ(tagSuggestions(" l", {"to do list", "log", "follow up"}, {}), (QStringList {"to do list"}));
}

TEST(TagSuggestions, AddingTypedAndPickedTags)
{
    NewNoteSheetModel model(NoteType::sticky, {"Work", "work-log"});
    model.setNewTag("  Big Plans \t");
    model.addTag();
    EXPECT_EQ(model.tags(), (QStringList {"big plans"}));
    EXPECT_EQ(model.newTag(), "");

    // Already there: nothing, the field keeps its text.
    model.setNewTag("BIG PLANS");
    model.addTag();
    EXPECT_EQ(model.tags(), (QStringList {"big plans"}));
    EXPECT_EQ(model.newTag(), "BIG PLANS");

    // Only blanks cannot be added.
    model.setNewTag("  \t ");
    EXPECT_FALSE(model.canAddTag());
    model.addTag();
    EXPECT_EQ(model.tags().size(), 1);

    // A typed "work" and the picked "Work" are two tags.
    model.setNewTag("work");
    model.addTag();
    model.setNewTag("wo");
    EXPECT_EQ(model.tagSuggestions(), (QStringList {"Work", "work-log"}));
    model.selectTagSuggestion("Work");
    EXPECT_EQ(model.tags(), (QStringList {"big plans", "work", "Work"}));
    EXPECT_EQ(model.newTag(), "");
    EXPECT_FALSE(model.showsTagSuggestions());

    model.removeTag("work");
    EXPECT_EQ(model.tags(), (QStringList {"big plans", "Work"}));
}

TEST(TagSuggestions, ListShowsWhileTypingAndHidesAfterTheFieldIsLeft)
{
    NewNoteSheetModel model(NoteType::sticky, {"Work", "network"});
    model.setTagFieldFocused(true);
    model.setNewTag("wo");
    EXPECT_TRUE(model.showsTagSuggestions());
    model.setNewTag("");
    EXPECT_FALSE(model.showsTagSuggestions()) << "clearing the field hides the list at once";
    model.setNewTag("qq");
    EXPECT_FALSE(model.showsTagSuggestions());
    model.setNewTag("net");
    EXPECT_TRUE(model.showsTagSuggestions());

    // Leaving the field: still shown for a moment (a click on a suggestion lands), then hidden.
    QElapsedTimer clock;
    clock.start();
    model.setTagFieldFocused(false);
    EXPECT_TRUE(model.showsTagSuggestions());
    ASSERT_TRUE(test::processEventsUntil([&] { return !model.showsTagSuggestions(); }, 5000));
    EXPECT_GE(clock.elapsed(), NewNoteSheetModel::tagSuggestionsHideMilliseconds - 20);

    // Coming back to a field that holds text shows them again.
    model.setTagFieldFocused(true);
    EXPECT_TRUE(model.showsTagSuggestions());
}
