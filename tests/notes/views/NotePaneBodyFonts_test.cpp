// A note written with the pane's commands and a photo, saved and opened again, shows every
// character in the font and size it was written in.
#include "notes/views/NotePane.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

class NotePaneBodyFontsTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = test::openMemoryStore();
        context = &store.container->mainContext();
    }

    std::unique_ptr<NotePane> open(Note& shown)
    {
        NotePaneInputs inputs{*context, shown.id(), false, {}, {}, {}};
        NotePaneHooks hooks;
        hooks.exportMarkdown = [](QWidget*, const QString&, const AttributedText&) {};
        hooks.exportPDF = [](QWidget*, const QString&, const AttributedText&) {};
        hooks.pickNoteLink = [](QWidget*, const QString&, std::function<void(Note&)>) {};
        std::unique_ptr<NotePane> pane(NotePane::create(inputs, std::move(hooks)));
        pane->resize(1000, 760);
        pane->show();
        EXPECT_TRUE(test::processEventsUntil([&pane] { return !pane->session().isBodyPending(); }));
        pane->editor()->textView()->setFocus();
        return pane;
    }

    ModelContainerResult store;
    ModelContext* context = nullptr;
};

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
    pane.editor()->setSelectedRange(TextRange{pane.editor()->attributedText().length(), 0});
}

void select(NotePane& pane, const QString& word)
{
    const qsizetype at = pane.editor()->attributedText().string().lastIndexOf(word);
    ASSERT_GE(at, 0);
    pane.editor()->setSelectedRange(TextRange{at, word.size()});
}

// "family size b i" of each character, for comparing and for a readable failure.
QStringList fontsOf(const AttributedText& text)
{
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
    struct Case {
        const char* command;
        std::function<void(NotePane&)> apply;
    };
    const auto action = [](FormattingAction a) { return [a](NotePane& pane) { pane.applyFormattingAction(a); }; };
    const auto onSelection = [](FormattingAction a) {
        return [a](NotePane& pane) {
            select(pane, QStringLiteral("after"));
            pane.applyFormattingAction(a);
            caretAtEnd(pane);
        };
    };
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
             pane.applyFormattingAction(FormattingAction::indent);
             pane.applyFormattingAction(FormattingAction::outdent);
         }},
        {"today's date", action(FormattingAction::insertDate)},
        {"another photo", [](NotePane& pane) { insertPhoto(pane); }},
        {"undo and redo", [](NotePane& pane) {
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
             QApplication::clipboard()->setText(QStringLiteral(" pasted"));
             pane.editor()->textView()->paste();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Note* note = context->insert(std::make_unique<Note>(QString(), QString::fromLatin1(c.command)));
        ASSERT_TRUE(context->save());
        AttributedText written;
        {
            auto pane = open(*note);
            type(*pane, QStringLiteral("before "));
            insertPhoto(*pane);
            type(*pane, QStringLiteral(" after words typed next to the photo"));
            c.apply(*pane);
            caretAtEnd(*pane);
            type(*pane, QStringLiteral(" last"));
            QApplication::processEvents();
            written = pane->editor()->attributedText();
        } // leaving the note saves it
        ASSERT_TRUE(note->richTextData().has_value());
        auto reopened = open(*note);
        const AttributedText shown = reopened->editor()->attributedText();
        ASSERT_EQ(shown.string(), written.string());
        EXPECT_EQ(fontsOf(shown), fontsOf(written));
        EXPECT_FALSE(fontsOf(written).contains(QStringLiteral("none"))) << "typed text takes the font round it";
    }
}

} // namespace
} // namespace pellora
