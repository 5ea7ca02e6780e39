// The new-note sheet's rules without a window: what counts as content, captured text, the note
// that Create hands over, and the formatting actions on the sheet's body.
#include "notes/NewNoteDraft.h"
#include "notes/NewNoteSheetModel.h"
#include "richtext/editing/BodyEditing.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"

#include <QImage>
#include <QPromise>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// Body text in the standard attributes at size 15, the same size the tests pass when they insert
// text.
AttributedText body(const QString& text)
{
    return AttributedText(text, bodyAttributes(15));
}

} // namespace

TEST(NewNoteDraft, ContentAndBodyText)
{
    struct Case {
        const char* what;
        QString title;
        QString text;
        qsizetype photos;
        bool hasBody;
        bool hasContent;
    };
    // Title and body are trimmed differently. Line feeds alone are no body text, but a title made
    // of them counts as content, while one of spaces and tabs does not. A picked image is content
    // without being body text.
    const Case cases[] = {
        {"nothing", "", "", 0, false, false},
        {"spaces and line breaks in the body", "", "  \n \t\n  ", 0, false, false},
        {"a blank title", "  \t ", "", 0, false, false},
        {"a title of line feeds", "\n\n", "", 0, false, true},
        {"a title", "Plan", "", 0, false, true},
        {"body text", "", "\n milk \n", 0, true, true},
        {"a picked image", "", "", 1, false, true},
    };
    for (const Case& c : cases) {
        NewNoteDraft draft;
        draft.title = c.title;
        draft.body = body(c.text);
        draft.pendingPhotoCount = c.photos;
        EXPECT_EQ(hasBodyText(draft.body), c.hasBody) << c.what;
        EXPECT_EQ(hasContent(draft), c.hasContent) << c.what;
    }

    // Tags, a colour and the switches alone are not content.
    NewNoteDraft decorated;
    decorated.tags = {"work"};
    decorated.color = "#93c5fd";
    decorated.pinned = true;
    decorated.starred = true;
    EXPECT_FALSE(hasContent(decorated));
}

TEST(NewNoteDraft, CapturedTextBecomesALineOfItsOwn)
{
    struct Case {
        const char* what;
        QString text;
        int caret;
        QString expected;
        int caretAfter;
    };
    // A line feed is added only on a side where the text does not already break. At 2 in abcd both
    // sides need one, so the caret ends at 2 + 1 + 3 + 1 = 7, the start of cd. After ab and a line
    // feed none is needed: 3 + 3 = 6. A caret of 40 is first brought back to the end, 3.
    const Case cases[] = {
        {"into an empty body", "", 0, "OCR", 3},
        {"in the middle of a line", "abcd", 2, "ab\nOCR\ncd", 7},
        {"after a line feed at the end", "ab\n", 3, "ab\nOCR", 6},
        {"at the end of a line", "ab", 2, "ab\nOCR", 6},
        {"before a line", "ab", 0, "OCR\nab", 4},
        {"a caret past the end", "ab\n", 40, "ab\nOCR", 6},
    };
    for (const Case& c : cases) {
        AttributedText text = body(c.text);
        const int caret = insertCapturedText(text, c.caret, "OCR", 15);
        EXPECT_EQ(text.string(), c.expected) << c.what;
        EXPECT_EQ(caret, c.caretAfter) << c.what;
        // Looks at the first inserted character, since the captured text must carry its own font
        // and colour even in an empty body.
        const TextAttributes& inserted = text.attributesAt(c.expected.indexOf("OCR"));
        ASSERT_TRUE(inserted.font.has_value()) << c.what;
        EXPECT_EQ(inserted.font->pointSize, 15) << c.what;
        EXPECT_EQ(inserted.colorRole, ColorRole::label) << c.what;
    }
}

TEST(NewNoteDraft, CreateHandsOverTheUntrimmedTitleTheBodyAndTheImages)
{
    std::unique_ptr<Note> saved;
    QList<PreparedPhoto> savedImages;
    int calls = 0;
    // The callback receives ownership of the note, so it is moved out to outlive the call.
    NewNoteSheetModel model(NoteType::minutes, {}, [&](std::unique_ptr<Note> note, const QList<PreparedPhoto>& images) {
        saved = std::move(note);
        savedImages = images;
        ++calls;
    });
    const QDateTime now(QDate(2026, 3, 4), QTime(9, 30), QTimeZone::utc());
    // A fixed clock lets the note's time be compared exactly below.
    model.setClock([now] { return now; });
    model.setTitle("  Weekly sync  ");
    AttributedText text = body("\n\nAgenda\nitems\n");
    TextAttributes image = bodyAttributes(15);
    image.attachment = TextAttachment {"a.png", QByteArray("x"), 10, 10};
    // Two line feeds and the six letters of Agenda make 8, so the image lands right after that
    // word.
    text.insert(8, QString(QChar(0xFFFC)), image);
    model.setBody(text);
    model.setSelectedColor("#93c5fd");
    // The tag is trimmed and lower-cased when added. Beta goes in before alpha to show that tags
    // keep the order they were added in and are not sorted.
    model.setNewTag("Beta ");
    model.addTag();
    model.setNewTag("alpha");
    model.addTag();
    model.setPinned(true);
    QImage photo(4, 3, QImage::Format_RGB32);
    photo.fill(Qt::red);
    model.pendingPhotos().append(preparePhoto(photo));
    int finished = 0;
    QObject::connect(&model, &NewNoteSheetModel::finished, [&] { ++finished; });

    model.createNote();
    model.createNote(); // at most once

    // The second createNote must neither call back nor emit finished again, otherwise one sheet
    // could save two notes.
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), std::optional<QString>("  Weekly sync  "));
    EXPECT_EQ(saved->bodyText(), "\n\nAgenda\nitems\n"); // line breaks kept, the image character not
    EXPECT_TRUE(saved->richTextData().has_value());
    const std::optional<AttributedText> stored = attributedText(*saved);
    ASSERT_TRUE(stored.has_value());
    // The image survives in the rich body even though the plain text leaves its character out.
    EXPECT_TRUE(stored->string().contains(QChar(0xFFFC)));
    EXPECT_EQ(saved->color(), "#93c5fd");
    EXPECT_EQ(saved->tags(), (QStringList {"beta", "alpha"}));
    EXPECT_TRUE(saved->pinned());
    EXPECT_FALSE(saved->starred());
    EXPECT_EQ(saved->noteTypeRaw(), "minutes");
    EXPECT_EQ(saved->updatedAt(), now);
    ASSERT_EQ(savedImages.size(), 1);
    // A 4 by 3 photo keeps its size in the preview; it is not scaled up.
    EXPECT_EQ(savedImages[0].preview.size(), QSize(4, 3));
    EXPECT_TRUE(savedImages[0].imageData.has_value());
}

TEST(NewNoteDraft, CreateNeedsBodyTextAndAnEmptyTitleGivesNone)
{
    std::unique_ptr<Note> saved;
    // saved stays null until the callback runs, which is how the refused call below is noticed.
    NewNoteSheetModel model(NoteType::sticky, {}, [&](std::unique_ptr<Note> note, const QList<PreparedPhoto>&) {
        saved = std::move(note);
    });
    model.setTitle("Only a title");
    model.createNote();
    EXPECT_FALSE(saved) << "no body text: Create is not reachable";

    // The same model is used again: a refused createNote does not use up the single creation
    // allowed. The empty title must arrive as no title at all, not as an empty string.
    model.setTitle("");
    model.setBody(body("text"));
    model.createNote();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->title().has_value());
    EXPECT_EQ(saved->noteTypeRaw(), "sticky");
    EXPECT_EQ(saved->color(), Note::defaultColor);
    EXPECT_EQ(model.headerText(), "New Sticky Note");
    EXPECT_EQ(NewNoteSheetModel(NoteType::minutes, {}).headerText(), "New Meeting Minutes");
}

TEST(NewNoteDraft, CreateWaitsForThePhotosStillBeingPrepared)
{
    QList<PreparedPhoto> savedImages;
    int calls = 0;
    NewNoteSheetModel model(NoteType::sticky, {}, [&](std::unique_ptr<Note>, const QList<PreparedPhoto>& images) {
        savedImages = images;
        ++calls;
    });
    model.setBody(body("text"));
    // Started but not finished, this stands for a photo whose preparation is still running.
    QPromise<PhotoLoad> preparing;
    preparing.start();
    model.pendingPhotos().appendWhenReady(preparing.future());
    // The body has text, so the unfinished photo is the only thing holding creation back.
    EXPECT_FALSE(model.canCreate());
    EXPECT_TRUE(model.hasContent()) << "a photo on its way is content worth asking about";
    // createNote makes the check itself, so calling it without asking canCreate first does no
    // harm.
    model.createNote();
    EXPECT_EQ(calls, 0) << "the photo would be lost with the sheet";

    QImage photo(4, 3, QImage::Format_RGB32);
    photo.fill(Qt::red);
    // The result has to be added before finish, since a finished promise accepts no more results.
    preparing.addResult(PhotoLoad { preparePhoto(photo), {} });
    preparing.finish();
    // Runs the event loop until the model has taken in the photo, and ends the test if that does
    // not happen.
    ASSERT_TRUE(test::processEventsUntil([&] { return model.canCreate(); }));
    model.createNote();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(savedImages.size(), 1);
}

TEST(NewNoteDraft, FormattingActionsOnTheSheetsBody)
{
    NewNoteSheetModel model(NoteType::sticky, {});
    // Date and locale are fixed because the inserted text depends on both: 2 January 2026 in
    // United States English is 1/2/26.
    model.setToday([] { return QDate(2026, 1, 2); });
    model.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model.setBody(body("milk"));
    int replaced = 0;
    QObject::connect(&model, &NewNoteSheetModel::bodyReplaced, [&] { ++replaced; });

    // Bullet List twice on the same line: two markers, the caret right by 2 each time.
    bool handled = false;
    // The marker is a bullet and a space, two characters, so the caret goes from 2 to 4 and then
    // to 6. A line that already has a marker gets another one; the action does not toggle.
    auto caret = model.applyFormattingAction(FormattingAction::bulletList, {2, 0}, false, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(caret, (TextRange {4, 0}));
    caret = model.applyFormattingAction(FormattingAction::bulletList, *caret, false);
    EXPECT_EQ(caret, (TextRange {6, 0}));
    EXPECT_EQ(model.body().string(), "• • milk");
    EXPECT_EQ(replaced, 2);

    // Insert Date with the title focused goes to the end of the title, body untouched.
    model.setTitle("Plan ");
    // The true argument says the title has the focus, so the range given for the body is ignored.
    // No caret comes back because the body did not change.
    caret = model.applyFormattingAction(FormattingAction::insertDate, {0, 0}, true, &handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(caret.has_value());
    EXPECT_EQ(model.title(), "Plan 1/2/26");
    EXPECT_EQ(model.body().string(), "• • milk");

    // Bold without a selection belongs to the editor (typing style): nothing here.
    caret = model.applyFormattingAction(FormattingAction::bold, {3, 0}, false, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(replaced, 2);

    // Indent on an empty body changes nothing, and still counts as an edit.
    NewNoteSheetModel empty(NoteType::sticky, {});
    // handled is false at this point, so true can only come from this call.
    empty.applyFormattingAction(FormattingAction::indent, {0, 0}, false, &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(empty.body().isEmpty());
}

TEST(NewNoteDraft, CheckboxTapSetsTheBox)
{
    NewNoteSheetModel model(NoteType::sticky, {});
    AttributedText text = body("task");
    // The returned id names the box from here on, so it can be found again without knowing its
    // position in the text.
    const QString id = insertCheckbox(text, 0, 15);
    model.setBody(text);
    model.setCheckboxState(id, true);
    EXPECT_EQ(model.body().string(), "☑ task");
    // The state is set to the value given, not flipped, and only the box character changes; the
    // text after it stays.
    model.setCheckboxState(id, false);
    EXPECT_EQ(model.body().string(), "☐ task");
}
