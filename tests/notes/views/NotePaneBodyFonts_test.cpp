// A note written with the pane's commands and a photo, saved and opened again, shows every
// character in the font and size it was written in.
#include "notes/views/NotePane.h"
#include "QuietPane.h"
#include "richtext/BodyConventions.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/ImageBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

// Gives each test its own in-memory store, so notes made by one test are not seen by another.
class NotePaneBodyFontsTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = test::openMemoryStore();
        // Borrowed from the container that the store member owns, so the pointer is good only as
        // long as that member lives.
        context = &store.container->mainContext();
    }

    std::unique_ptr<NotePane> open(Note& shown)
    {
        std::unique_ptr<NotePane> pane = test::quietPane(*context, shown.id());
        pane->show();
        // A body may be read in the background, and keys typed before it arrives would not land in
        // the text. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(test::processEventsUntil([&pane] { return !pane->session().isBodyPending(); }));
        pane->editor()->textView()->setFocus();
        return pane;
    }

    ModelContainerResult store;
    ModelContext* context = nullptr;
};

// Sends real key events instead of setting the text, so the characters take whatever format the
// editor holds at the caret. That format is what the font comparison is about.
void type(NotePane& pane, const QString& text)
{
    QTest::keyClicks(pane.editor()->textView(), text);
}

void insertPhoto(NotePane& pane)
{
    QImage photo(640, 480, QImage::Format_RGB32); // wider than it is shown
    photo.fill(QColor(40, 110, 60));
    pane.editor()->insertImage(photo); // what the pane does with the photo chosen
}

void caretAtEnd(NotePane& pane)
{
    // A range of length zero is a bare caret. Placed at the text's full length, it follows the
    // last character, and a selection left by an earlier step is dropped so that typing does not
    // replace it.
    pane.editor()->setSelectedRange(TextRange{pane.editor()->attributedText().length(), 0});
}

void select(NotePane& pane, const QString& word)
{
    // Takes the last occurrence when the word appears more than once. The assertion on the next
    // line leaves this helper but not the calling test, which carries on with the selection it
    // had.
    const qsizetype at = pane.editor()->attributedText().string().lastIndexOf(word);
    ASSERT_GE(at, 0);
    pane.editor()->setSelectedRange(TextRange{at, word.size()});
}

// "family size b i" of each character, for comparing and for a readable failure.
QStringList fontsOf(const AttributedText& text)
{
    // Gives one entry per UTF-16 unit, the photo's placeholder character included, so equal
    // indexes in two lists speak of the same character. A font with an empty family, 15 points and
    // bold reads "system 15 bold"; a character without a font reads "none".
    QStringList fonts;
    for (int i = 0; i < text.length(); ++i) {
        const std::optional<TextFont>& font = text.attributesAt(i).font;
        fonts << (font ? QStringLiteral("%1 %2%3%4")
                             .arg(font->family.isEmpty() ? QStringLiteral("system") : font->family)
                             .arg(font->pointSize)
                             .arg(font->bold ? QStringLiteral(" bold") : QString())
                             .arg(font->italic ? QStringLiteral(" italic") : QString())
                       : QStringLiteral("none"));
    }
    return fonts;
}

TEST_F(NotePaneBodyFontsTest, EveryRunKeepsItsFontThroughASaveAndAReopening)
{
    // The command text serves twice, as the trace shown on failure and as the title of the note
    // made for the case.
    struct Case {
        const char* command;
        std::function<void(NotePane&)> apply;
    };
    // Applies the action at the bare caret, so it affects the paragraph or what is typed next
    // instead of existing characters.
    const auto action = [](FormattingAction a) { return [a](NotePane& pane) { pane.applyFormattingAction(a); }; };
    // Formats a word in the middle of the text, then returns the caret to the end. Without that
    // return the word would still be selected when the case is over.
    const auto onSelection = [](FormattingAction a) {
        return [a](NotePane& pane) {
            select(pane, QStringLiteral("after"));
            pane.applyFormattingAction(a);
            caretAtEnd(pane);
        };
    };
    // The style is applied to the paragraph that holds the photo, some text is added in it, and
    // Return then opens a new paragraph. The loop's closing " last" therefore tests what font
    // follows a styled paragraph, as well as the styled one.
    const auto style = [](NoteTextStyle s) {
        return [s](NotePane& pane) {
            pane.applyTextStyle(s);
            caretAtEnd(pane);
            type(pane, QStringLiteral(" styled"));
            QTest::keyClick(pane.editor()->textView(), Qt::Key_Return);
        };
    };
    const Case cases[] = {
        {"nothing more", [](NotePane&) {}},
        {"bold on a selection", onSelection(FormattingAction::bold)},
        {"italic on a selection", onSelection(FormattingAction::italic)},
        {"underline on a selection", onSelection(FormattingAction::underline)},
        {"strike-through on a selection", onSelection(FormattingAction::strikethrough)},
        {"bold for what is typed next", action(FormattingAction::bold)},
        {"italic for what is typed next", action(FormattingAction::italic)},
        {"bullet list", action(FormattingAction::bulletList)},
        {"numbered list", action(FormattingAction::numberedList)},
        {"checkbox list", action(FormattingAction::checkboxList)},
        {"indent", action(FormattingAction::indent)},
        {"outdent", [](NotePane& pane) {
             // Indents first so that the outdent has a level to take away.
             pane.applyFormattingAction(FormattingAction::indent);
             pane.applyFormattingAction(FormattingAction::outdent);
         }},
        {"today's date", action(FormattingAction::insertDate)},
        {"another photo", [](NotePane& pane) { insertPhoto(pane); }},
        {"undo and redo", [](NotePane& pane) {
             // Typing first gives undo something of its own to take back; redo then restores it,
             // so the text compared has been through both.
             type(pane, QStringLiteral(" undone"));
             pane.applyFormattingAction(FormattingAction::undo);
             pane.applyFormattingAction(FormattingAction::redo);
         }},
        {"heading", style(NoteTextStyle::heading)},
        {"subheading", style(NoteTextStyle::subheading)},
        {"body", style(NoteTextStyle::body)},
        {"Return continuing a list", [](NotePane& pane) {
             pane.applyFormattingAction(FormattingAction::bulletList);
             type(pane, QStringLiteral("item"));
             QTest::keyClick(pane.editor()->textView(), Qt::Key_Return);
         }},
        {"a paste of plain text", [](NotePane& pane) {
             // Puts nothing but plain text on the clipboard, so the pasted characters bring no
             // font and have to get one from the editor.
             QApplication::clipboard()->setText(QStringLiteral(" pasted"));
             pane.editor()->textView()->paste();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case starts on a fresh note, so the formatting of an earlier case cannot leak into
        // this one.
        Note* note = context->insert(std::make_unique<Note>(QString(), QString::fromLatin1(c.command)));
        ASSERT_TRUE(context->save());
        // Declared outside the block because the pane it is read from is gone by the time of the
        // comparison.
        AttributedText written;
        {
            auto pane = open(*note);
            // The text surrounds the photo on both sides because an image character carries its
            // own format, and what is typed after it could pick up that format instead of the
            // body's font.
            type(*pane, QStringLiteral("before "));
            insertPhoto(*pane);
            type(*pane, QStringLiteral(" after words typed next to the photo"));
            c.apply(*pane);
            caretAtEnd(*pane);
            type(*pane, QStringLiteral(" last"));
            // Lets work queued by the typing run before the text is read as the reference.
            QApplication::processEvents();
            written = pane->editor()->attributedText();
        } // leaving the note saves it
        ASSERT_TRUE(note->richTextData().has_value());
        auto reopened = open(*note);
        const AttributedText shown = reopened->editor()->attributedText();
        // The strings are compared first and stop the case if they differ, since font lists of
        // shifted characters would differ at nearly every index and hide the cause.
        ASSERT_EQ(shown.string(), written.string());
        EXPECT_EQ(fontsOf(shown), fontsOf(written));
        // Two lists that both say "none" would pass the comparison above, so the written text is
        // also checked for characters that have no font at all.
        EXPECT_FALSE(fontsOf(written).contains(QStringLiteral("none"))) << "typed text takes the font round it";
    }
}

// A large photo as another writer stored it: its pixel size as its bounds, and the words after
// it without a font, as the text system leaves them.
AttributedText bodyStoredElsewhere()
{
    QImage photo(5000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor(110, 170, 230));
    sky.setColorAt(1, QColor(225, 240, 250));
    painter.fillRect(photo.rect(), sky);
    // Paints a hill. The ellipse's centre lies at y 3400, below the bottom edge at 3000, and its
    // vertical radius is 1300, so its top reaches y 2100 and the rest is cut off by the image.
    painter.setBrush(QColor(80, 140, 70));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(1500, 3400), 2600, 1300);
    // Painting has to end before the image is encoded below.
    painter.end();
    // Starts from the body attributes and changes the font alone, so the rest of the heading's
    // attributes match a normal paragraph.
    TextAttributes heading = bodyAttributes(15);
    heading.font = TextFont::system(22, true);
    AttributedText body(QStringLiteral("Site visit\n"), heading);
    body.append(QStringLiteral("The north wall before the work: "), bodyAttributes(15));
    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("image.jpg"), test::encodedImage(photo, "JPEG", 80), 5000, 3000};
    body.append(QString(QChar(0xFFFC)), image);
    body.append(QStringLiteral(" and the words after it, which most of this note is made of."), TextAttributes());
    return body;
}

TEST_F(NotePaneBodyFontsTest, ALargePhotoShowsNoWiderThanABodyAndTheWordsAfterItInTheBodyFont)
{
    Note* note = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Site visit")));
    // The call returns an optional that is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(storeAttributedText(*note, bodyStoredElsewhere()).has_value());
    ASSERT_TRUE(context->save());
    auto pane = open(*note);
    caretAtEnd(*pane);
    // Typing after the stored words adds a third kind of text: characters that take their font
    // from neighbours which were stored without one.
    type(*pane, QStringLiteral(" Typed today."));
    QApplication::processEvents();

    const AttributedText shown = pane->editor()->attributedText();
    // Looks at the first character of each phrase: one before the photo with a stored font, one
    // after it with none stored, and one just typed. All three must come out as the 15-point
    // system font.
    for (const QString& words : {QStringLiteral("The north wall"), QStringLiteral("and the words"), QStringLiteral("Typed today")}) {
        const qsizetype at = shown.string().indexOf(words);
        ASSERT_GE(at, 0);
        EXPECT_EQ(shown.attributesAt(int(at)).font, TextFont::system(15)) << words.toStdString();
    }
    const QTextDocument& document = *pane->editor()->textView()->document();
    // The heading ends in a newline, so the photo sits in the second block.
    const QTextBlock second = document.firstBlock().next();
    bool sawImage = false;
    for (auto it = second.begin(); !it.atEnd(); ++it) {
        // A block's text is split into fragments by format; those holding plain text are passed
        // over.
        if (!it.fragment().charFormat().isImageFormat())
            continue;
        sawImage = true;
        const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
        // The 5000 by 3000 photo keeps its 5:3 shape when scaled down, so a height of 300 goes
        // with a width of 500, a tenth of each side.
        EXPECT_DOUBLE_EQ(image.width(), kMaxImageWidth);
        EXPECT_DOUBLE_EQ(image.height(), 300);
    }
    // A loop that met no image would check nothing and still pass, so the sighting itself is
    // required.
    EXPECT_TRUE(sawImage);

    // PELLORA_SCREENSHOT_DIR keeps a picture of the pane.
    const QString folder = qEnvironmentVariable("PELLORA_SCREENSHOT_DIR");
    // An unset or empty variable skips the picture. Typing left the caret at the end, so it is
    // moved to the start before the grab to bring the heading and photo into view.
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        pane->resize(1000, 1100);
        pane->editor()->setSelectedRange(TextRange{0, 0});
        QApplication::processEvents();
        pane->grab().save(QDir(folder).filePath(QStringLiteral("large-photo-and-words-after-it.png")));
    }
}

} // namespace
} // namespace pellora
