/*
 * Drives a rich text editor with key presses, mouse clicks and clipboard contents, then compares
 * the body it gives back, its selection, its signals and its undo history with what is expected.
 * The fixture joins a toolbar, an editor and a controller in one window; formatting state flows
 * from the editor to the toolbar by signal, while the controller acts on the editor it was given.
 * A test sets a body and a caret first, because positions, undo steps and typing style all depend
 * on them. The last test builds its own windows to watch how an editor's document is freed.
 */
#include "richtext/BodyConventions.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/MacRichTextEditorController.h"
#include "richtext/views/RichTextView.h"
#include "richtext/editing/PastedContent.h"
#include "support/EventLoop.h"
#include "support/ImageBytes.h"
#include "support/LargeImages.h"

#include "../LinkClickRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/Deadline.h"

#include <atomic>

using namespace pellora;

namespace {

// An editor on screen (offscreen), sized so that its text is laid out.
class EditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(640, 480);
        auto* layout = new QVBoxLayout(&window);
        toolbar = new MacFormattingToolbar(true, &window);
        editor = new MacRichTextEditor(&window);
        layout->addWidget(toolbar);
        layout->addWidget(editor);
        // The controller does nothing until it is given an editor, so this comes before a test can
        // use it.
        editor->setController(&controller);
        QObject::connect(editor, &MacRichTextEditor::formattingStateChanged, toolbar,
                         &MacFormattingToolbar::setFormattingState);
        window.show();
        // Keyboard focus takes effect in an active window only, so the window is activated before
        // the text view asks for it. The shortcut tests depend on where the focus is.
        QApplication::setActiveWindow(&window);
        editor->textView()->setFocus();
        QApplication::processEvents();
    }

    // Goes through the same setters a host uses. The first text given to an editor is no undo
    // step, but a later one is, so a test that calls this twice starts its second part with
    // something to undo.
    void show(const AttributedText& text, int caret)
    {
        editor->setAttributedText(text);
        editor->setSelectedRange(TextRange{caret, 0});
        QApplication::processEvents();
    }

    // Characters only: an image counts as one U+FFFC, and a change of font or link does not show
    // here.
    QString shown() const { return editor->attributedText().string(); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(editor->textView(), key, modifiers);
        QApplication::processEvents();
    }

    // A click in the middle of the character at index.
    void clickCharacter(int index, int dx = 0)
    {
        // The point is halfway between the carets on both sides of the character, in viewport
        // coordinates, so it depends on the layout that show() has let finish.
        RichTextView* view = editor->textView();
        QTextCursor before(view->document());
        before.setPosition(index);
        QTextCursor after(view->document());
        after.setPosition(index + 1);
        const QRect a = view->cursorRect(before);
        const QRect b = view->cursorRect(after);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((a.left() + b.left()) / 2 + dx, a.center().y()));
        QApplication::processEvents();
    }

    QWidget window;
    // Both widgets are children of the window, which deletes them; these pointers own nothing.
    MacFormattingToolbar* toolbar = nullptr;
    MacRichTextEditor* editor = nullptr;
    // Declared after the window and so destroyed before it: at teardown the controller goes first,
    // while the editor it was set on still exists.
    MacRichTextEditorController controller;
};

AttributedText body(const QString& text)
{
    return AttributedText(text, bodyAttributes(15));
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // An alpha of 200 out of 255 makes the picture partly transparent, unlike the RGB32 images
    // that other tests build.
    image.fill(QColor(200, 30, 30, 200));
    return test::encodedImage(image);
}

} // namespace

TEST_F(EditorTest, ReturnContinuesABulletListAndOneUndoRemovesTheContinuation)
{
    // The text is three characters long, so the caret is at its end. Return adds a newline and a
    // bullet with its space, which puts the caret at 6.
    show(body(QStringLiteral("• a")), 3);
    QSignalSpy changed(editor, &MacRichTextEditor::attributedTextChanged);
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("• a\n• "));
    EXPECT_EQ(editor->selectedRange(), (TextRange{6, 0}));
    EXPECT_GE(changed.count(), 1);
    QTest::keyClicks(editor->textView(), QStringLiteral("b"));
    EXPECT_EQ(shown(), QStringLiteral("• a\n• b"));
    press(Qt::Key_Z, Qt::ControlModifier); // typing
    // The newline and the bullet must be one undo step. As two steps, this undo would leave an
    // empty line behind the first item.
    press(Qt::Key_Z, Qt::ControlModifier); // the continuation, at once
    EXPECT_EQ(shown(), QStringLiteral("• a"));
}

TEST_F(EditorTest, ReturnOnItemNineGivesTenAndOnAnEmptyItemEndsTheList)
{
    show(body(QStringLiteral("9. nine")), 7);
    // The number is counted up as a number, not as a digit: 9 becomes 10, and the marker grows by
    // one character.
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("9. nine\n10. "));
    // On an item with no text, Return takes the marker away and adds no line. The caret ends at 8,
    // right after the newline that follows the seven characters of the first item.
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("9. nine\n"));
    EXPECT_EQ(editor->selectedRange(), (TextRange{8, 0}));
    press(Qt::Key_Return); // a plain line now
    EXPECT_EQ(shown(), QStringLiteral("9. nine\n\n"));
}

TEST_F(EditorTest, ReturnOnADoneBoxContinuesWithANewOpenBox)
{
    AttributedText text = body(QStringLiteral("task"));
    insertCheckbox(text, 0, 15);
    const QString first = text.attributesAt(0).checkboxID;
    // The box is ticked before the text is shown, so that a copied state would be noticed in the
    // new box.
    ASSERT_TRUE(setCheckboxState(text, first, true));
    show(text, text.length());
    press(Qt::Key_Return);
    const AttributedText now = editor->attributedText();
    ASSERT_EQ(now.string(), QStringLiteral("☑ task\n☐ "));
    // The done line has six characters and a newline, so the new box is at 7. It needs an identity
    // of its own: clicks are reported by identity, and two boxes sharing one could not be told
    // apart.
    EXPECT_FALSE(now.attributesAt(7).checkboxID.isEmpty());
    EXPECT_NE(now.attributesAt(7).checkboxID, first);
    EXPECT_EQ(now.attributesAt(7).checkboxState, std::optional<bool>(false));
}

TEST_F(EditorTest, ShiftReturnStartsALineWithoutContinuingTheList)
{
    show(body(QStringLiteral("• a")), 3);
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringLiteral("• a\n"));
    // Qt's text edit inserts the line separator U+2028 for Shift+Return by default. The body must
    // get an ordinary newline instead, which also starts a new paragraph.
    EXPECT_FALSE(shown().contains(QChar(0x2028)));
}

TEST_F(EditorTest, TabIndentsEverySelectedParagraphWithoutATab)
{
    show(body(QStringLiteral("one\ntwo\nthree")), 0);
    // Start 1 and length 8 reach from inside the first word to the first letter of the third, at
    // 8. A paragraph that is only partly selected is indented as a whole.
    editor->setSelectedRange(TextRange{1, 8});
    press(Qt::Key_Tab);
    AttributedText now = editor->attributedText();
    EXPECT_EQ(now.string(), QStringLiteral("one\ntwo\nthree"));
    for (const int i : {0, 4, 8})
        EXPECT_EQ(now.attributesAt(i).paragraph.headIndent, kIndentStep) << i;
    // The first press takes back the one step that Tab gave; the second finds no indent left and
    // must stop at 0 rather than go negative.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    now = editor->attributedText();
    EXPECT_EQ(now.attributesAt(4).paragraph.headIndent, 0);
    EXPECT_EQ(editor->selectedRange(), (TextRange{1, 8}));
}

TEST_F(EditorTest, ReturnAtTheEndOfAHeadingTypesBody)
{
    TextAttributes heading = bodyAttributes(15);
    // Typed text would normally carry on in the format before the caret, here 22 bold. After
    // Return the line must be back at plain 15, which the x at index 6 shows.
    heading.font = TextFont::system(22, true);
    show(AttributedText(QStringLiteral("Title"), heading), 5);
    press(Qt::Key_Return);
    QTest::keyClicks(editor->textView(), QStringLiteral("x"));
    const AttributedText now = editor->attributedText();
    ASSERT_EQ(now.string(), QStringLiteral("Title\nx"));
    EXPECT_EQ(now.attributesAt(6).font, TextFont::system(15));
}

TEST_F(EditorTest, PastingAWidePngGivesOneImage500Wide)
{
    show(body(QStringLiteral("ab")), 1);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), pngOf(1200, 300));
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(mime);
    editor->textView()->paste();
    // Redrawn smaller on a worker, then inserted.
    ASSERT_TRUE(test::processEventsUntil([&] { return editor->textView()->pendingImagePastes() == 0; }));
    const AttributedText now = editor->attributedText();
    ASSERT_EQ(now.string(), QStringLiteral("a\uFFFCb"));
    const std::optional<TextAttachment>& image = now.attributesAt(1).attachment;
    ASSERT_TRUE(image);
    // The width is brought down to 500 and the height follows in proportion: 300 × 500 / 1200 =
    // 125. The stored bytes are decoded below as well, since a smaller display size alone would
    // keep the large picture in the body.
    EXPECT_EQ(image->width, 500);
    EXPECT_EQ(image->height, 125);
    EXPECT_EQ(image->fileName, QStringLiteral("image.tiff"));
    EXPECT_EQ(QImage::fromData(image->contents).width(), 500);
    EXPECT_EQ(editor->selectedRange(), (TextRange{2, 0}));
    // Although the image arrives later than the paste call, it is still a single undo step.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("ab"));
}

// The texts of the messages the editor showed about what a paste left out.
QStringList toldTexts(const QWidget& window)
{
    // Looks at message boxes anywhere below the window, so after several pastes the list may also
    // hold messages from earlier ones.
    QStringList texts;
    for (const QMessageBox* box : window.findChildren<QMessageBox*>())
        texts << box->text();
    return texts;
}

TEST_F(EditorTest, APasteOfThousandsOfImagesKeepsTheFirstAndSaysWhatWasLeftOut)
{
    show(body(QString()), 0);
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    const QString image = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                              .arg(QString::fromLatin1(test::encodedImage(dot).toBase64()));
    auto* mime = new QMimeData;
    // One paragraph with 2000 small images written into the HTML itself, so nothing has to be
    // loaded from elsewhere. The first 500 stay after the word, and one message covers the other
    // 1500.
    mime->setHtml(QStringLiteral("<p>see") + image.repeated(2'000) + QStringLiteral("</p>"));
    QApplication::clipboard()->setMimeData(mime);
    editor->textView()->paste();
    EXPECT_EQ(shown(), QStringLiteral("see") + QString(500, QChar(0xFFFC)));
    EXPECT_EQ(toldTexts(window),
              QStringList{QStringLiteral("1500 pasted images weren't added: a paste keeps at most 500 images.")});
}

TEST_F(EditorTest, APastedImagePastTheBoundIsRefusedWithTheBoundsSentence)
{
    show(body(QStringLiteral("ab")), 1);
    auto* mime = new QMimeData;
    // 11000 × 11000 is 121 million pixels, well above the 64 megapixels named in the message.
    mime->setData(QStringLiteral("image/png"), test::zeroPng({11000, 11000}, 1, 0));
    QApplication::clipboard()->setMimeData(mime);
    editor->textView()->paste();
    QApplication::processEvents();
    // A refused image must not be left counted as pending, or code that waits for the count to
    // reach 0 would wait for nothing to come.
    EXPECT_EQ(editor->textView()->pendingImagePastes(), 0);
    EXPECT_EQ(shown(), QStringLiteral("ab"));
    EXPECT_EQ(toldTexts(window),
              QStringList{QStringLiteral("The pasted image wasn't added: the image is larger than 64 megapixels.")});
}

TEST_F(EditorTest, PastedHtmlNeverPullsInFilesAndOurOwnTypeKeepsImages)
{
    show(body(QString()), 0);
    auto* html = new QMimeData;
    html->setHtml(QStringLiteral("<p>x<img src=\"file:///usr/share/pixmaps/debian-logo.png\">y</p>"));
    QApplication::clipboard()->setMimeData(html);
    editor->textView()->paste();
    // The image that points to a file leaves no trace, not even a U+FFFC placeholder between the
    // two letters.
    EXPECT_EQ(shown(), QStringLiteral("xy"));

    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("image.png"), pngOf(20, 10), 20, 10};
    AttributedText withImage = body(QStringLiteral("p"));
    withImage.append(QString(QChar(0xFFFC)), image);
    show(withImage, 0);
    editor->setSelectedRange(TextRange{0, 2});
    editor->textView()->copy();
    // The editor puts its own format on the clipboard when copying. The paste below goes through
    // it and has to bring back the attachment with exactly the same bytes, at index 3 of the
    // doubled text.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-pellora-body")));
    editor->setSelectedRange(TextRange{2, 0});
    editor->textView()->paste();
    const AttributedText now = editor->attributedText();
    ASSERT_EQ(now.string(), QStringLiteral("p\uFFFCp\uFFFC"));
    ASSERT_TRUE(now.attributesAt(3).attachment);
    EXPECT_EQ(now.attributesAt(3).attachment->contents, image.attachment->contents);
}

TEST_F(EditorTest, DeeplyNestedPastedHtmlIsPastedAsItsPlainText)
{
    // Nested 5000 levels deep around one bold word, so that a paste which did read the formatting
    // would give itself away by a bold first letter.
    const QString deep = QStringLiteral("<div>").repeated(5'000) + QStringLiteral("<b>formatted</b>")
                         + QStringLiteral("</div>").repeated(5'000);
    struct Case {
        const char* what;
        QString plain; // empty: the clipboard has HTML only
        QString pasted;
    };
    const Case cases[] = {
        {"with the clipboard's plain text", QStringLiteral("plain words"), QStringLiteral("plain words")},
        {"with HTML only", QString(), QStringLiteral("formatted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one editor, so the body is emptied before each paste.
        show(body(QString()), 0);
        auto* mime = new QMimeData;
        mime->setHtml(deep);
        if (!c.plain.isEmpty())
            mime->setText(c.plain);
        QApplication::clipboard()->setMimeData(mime);
        editor->textView()->paste();
        const AttributedText now = editor->attributedText();
        EXPECT_EQ(now.string(), c.pasted);
        // Asks whether the sentence is among the messages, not whether it is the only one, because
        // a box from the first case may still exist in the second.
        EXPECT_TRUE(toldTexts(window).contains(pastedAsPlainTextSentence())) << "the user is told why";
        ASSERT_FALSE(now.isEmpty());
        // A character without a font also passes here: it is not bold either.
        EXPECT_FALSE(now.attributesAt(0).font && now.attributesAt(0).font->bold) << "no formatting read from the HTML";
    }
}

TEST_F(EditorTest, AClickOnABoxReportsItsIdAndNewStateAndAClickBesideItNothing)
{
    AttributedText text = body(QStringLiteral("task"));
    const QString id = insertCheckbox(text, 0, 15);
    show(text, 0);
    QSignalSpy taps(editor, &MacRichTextEditor::checkboxTapped);
    clickCharacter(0);
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).toString(), id);
    // The reported value is the state the box should get, the opposite of the one it has: true for
    // an open box, and false further down once the box is done.
    EXPECT_TRUE(taps.at(0).at(1).toBool());
    EXPECT_EQ(shown(), QStringLiteral("☐ task")); // the host toggles, not the click

    clickCharacter(1); // the space after the box
    clickCharacter(3); // text
    QTest::mouseClick(editor->textView()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 20)); // beyond the line
    // Still one: the three clicks beside the box added no report.
    EXPECT_EQ(taps.count(), 1);

    // The host's toggle comes back as a new text, undoable.
    ASSERT_TRUE(setCheckboxState(text, id, true));
    // Here the test plays the host, which applies the reported state to its own copy and hands
    // that back. As this is not the editor's first text, it can be undone.
    editor->setAttributedText(text);
    EXPECT_EQ(shown(), QStringLiteral("☑ task"));
    clickCharacter(0);
    ASSERT_EQ(taps.count(), 2);
    EXPECT_FALSE(taps.at(1).at(1).toBool());
    controller.undo();
    EXPECT_EQ(shown(), QStringLiteral("☐ task"));
}

TEST_F(EditorTest, NoteLinksOpenTheNoteAndFileLinksDoNothing)
{
    test::LinkClickRecorder clicks;

    TextAttributes note = bodyAttributes(15);
    note.link = QStringLiteral("pellora://note/N-42");
    TextAttributes file = bodyAttributes(15);
    file.link = QStringLiteral("file:///usr/share/applications/evil.desktop");
    AttributedText text(QStringLiteral("Meeting"), note);
    text.append(QStringLiteral(" and "), bodyAttributes(15));
    text.append(QStringLiteral("launcher"), file);
    clicks.watch(*editor);
    show(text, 0);
    // Meeting fills 0 to 6 and launcher 12 to 19, so 2 and 15 fall inside the two links. The
    // note's identity is what follows the last slash of its link.
    clickCharacter(2);
    clickCharacter(15);

    EXPECT_EQ(clicks.notes, QStringList{QStringLiteral("N-42")});
    EXPECT_TRUE(clicks.opened.isEmpty());
}

TEST_F(EditorTest, CtrlZReachesTheEditorWhileTheToolbarUndoLooksDisabled)
{
    show(body(QStringLiteral("first")), 5);
    QApplication::processEvents();
    EXPECT_FALSE(toolbar->button(FormattingAction::undo)->isEnabled()); // the first text is no undo step
    QTest::keyClicks(editor->textView(), QStringLiteral("!"));
    // The button follows the editor through the signal connected in SetUp; nothing here sets its
    // state by hand.
    EXPECT_TRUE(toolbar->button(FormattingAction::undo)->isEnabled());
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("first"));
    EXPECT_FALSE(toolbar->button(FormattingAction::undo)->isEnabled());
    EXPECT_TRUE(toolbar->button(FormattingAction::redo)->isEnabled());
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringLiteral("first!"));

    // With the focus outside the editor, the toolbar's shortcut still reports Undo while its
    // button is disabled.
    QSignalSpy actions(toolbar, &MacFormattingToolbar::actionTriggered);
    // A default state stands for nothing to undo or redo. The shortcut has to work apart from the
    // button, since a disabled button does not react to its own shortcut.
    toolbar->setFormattingState(FormattingState{});
    toolbar->setFocus();
    QTest::keyClick(toolbar, Qt::Key_Z, Qt::ControlModifier);
    // Nothing in the fixture connects the toolbar's actions to the controller, so the report is
    // all that can be seen of this key press.
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).value<FormattingAction>(), FormattingAction::undo);
}

TEST_F(EditorTest, TypingStyleTogglesReportAtOnceAndTheCaretStateFollowsTheCharacterBefore)
{
    TextAttributes bold = bodyAttributes(15);
    bold.font = TextFont::system(15, true);
    show(AttributedText(QStringLiteral("bold"), bold), 4);
    // The character before the caret is bold, yet at the very end of the text the state reports no
    // bold.
    EXPECT_FALSE(editor->formattingState().isBold); // at the end: nothing
    editor->setSelectedRange(TextRange{1, 0});
    EXPECT_TRUE(editor->formattingState().isBold);

    show(body(QStringLiteral("plain")), 5);
    QSignalSpy states(editor, &MacRichTextEditor::formattingStateChanged);
    // With no selection there is nothing to reformat: the toggle changes the style of what is
    // typed next. It must be reported before any key is pressed, or the toolbar would lag behind.
    // The B at index 5 then takes that style.
    controller.toggleTypingStyle(FormattingAction::bold);
    ASSERT_GE(states.count(), 1);
    EXPECT_TRUE(states.last().at(0).value<FormattingState>().isBold);
    QTest::keyClicks(editor->textView(), QStringLiteral("B"));
    EXPECT_EQ(editor->attributedText().attributesAt(5).font, TextFont::system(15, true));
    controller.toggleTypingStyle(FormattingAction::bold);
    EXPECT_FALSE(states.last().at(0).value<FormattingState>().isBold);
}

TEST_F(EditorTest, TheHostsTextIsOneUndoStepExceptTheFirst)
{
    show(body(QStringLiteral("one")), 0);
    EXPECT_FALSE(editor->formattingState().canUndo);
    AttributedText bolder = body(QStringLiteral("one"));
    toggleBold(bolder, 0, 3);
    editor->setAttributedText(bolder);
    EXPECT_TRUE(editor->formattingState().canUndo);
    controller.undo();
    // Compares the attributed texts, because the characters are the same before and after making
    // them bold; a comparison of the strings alone would pass without any undo.
    EXPECT_EQ(editor->attributedText(), body(QStringLiteral("one")));
}

TEST_F(EditorTest, ImagesGoInAtTheCaretAndHighlightsChangeNothing)
{
    show(body(QStringLiteral("ab")), 1);
    QImage photo(2000, 1000, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    controller.insertImage(photo);
    AttributedText now = editor->attributedText();
    ASSERT_EQ(now.string(), QStringLiteral("a\uFFFCb"));
    // The photo is halved twice over, from 2000 to 500 wide. It goes in during the call, with no
    // wait as for a pasted image.
    EXPECT_EQ(now.attributesAt(1).attachment->width, 500);
    EXPECT_EQ(now.attributesAt(1).attachment->fileName, QStringLiteral("image.jpg"));
    EXPECT_EQ(editor->selectedRange(), (TextRange{2, 0}));

    controller.highlightRange(TextRange{0, 2});
    // A highlight is an extra selection, which the view paints over the text without touching the
    // document.
    EXPECT_EQ(editor->textView()->extraSelections().size(), 1);
    // The body has three characters and this range would end at 12. The old highlight goes away
    // and no new one is set.
    controller.highlightRange(TextRange{2, 10}); // past the end: only clears
    EXPECT_TRUE(editor->textView()->extraSelections().isEmpty());
    EXPECT_EQ(editor->attributedText(), now);

    // The first undo takes the image out, so the two highlight calls left no undo steps of their
    // own.
    controller.undo();
    EXPECT_EQ(shown(), QStringLiteral("ab"));
}

TEST(EditorController, DoesNothingWithoutAnEditor)
{
    MacRichTextEditorController controller;
    controller.undo();
    controller.redo();
    controller.highlightRange(TextRange{0, 1});
    controller.setTypingFont(TextFont::system(22, true));
    controller.insertImage(QImage(10, 10, QImage::Format_RGB32));
    // Without an editor the answer is an empty range at the start.
    EXPECT_EQ(controller.selectedRange(), (TextRange{0, 0}));
    {
        // The editor is destroyed at the end of this block while the controller lives on, the
        // reverse of the order in the fixture.
        MacRichTextEditor editor;
        editor.setController(&controller);
        EXPECT_EQ(controller.editor(), &editor);
    }
    // The controller must forget an editor that is gone; otherwise the undo that follows would
    // reach into freed memory.
    EXPECT_EQ(controller.editor(), nullptr);
    controller.undo();
}

TEST(EditorTyping, AnEmptyNoteTypesBodyText)
{
    MacRichTextEditor editor;
    editor.resize(400, 300);
    editor.show();
    // An empty text has no characters to take attributes from, so the first typed letter must get
    // the full body attributes by default, not just the right font.
    editor.setAttributedText(AttributedText());
    QTest::keyClicks(editor.textView(), QStringLiteral("hi"));
    const AttributedText text = editor.attributedText();
    ASSERT_EQ(text.string(), QStringLiteral("hi"));
    EXPECT_EQ(text.attributesAt(0), bodyAttributes(15));
}


TEST_F(EditorTest, TypingRightAfterABoxOrAnImageMakesNeither)
{
    AttributedText text = body(QStringLiteral("task"));
    insertCheckbox(text, 0, 15);
    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("image.png"), pngOf(8, 8), 8, 8};
    text.append(QString(QChar(0xFFFC)), image);
    show(text, 1);
    // Text typed in Qt takes the format of the character before it. Passed on as it is, that
    // format would give the x the box's identity and the y the image's attachment.
    QTest::keyClicks(editor->textView(), QStringLiteral("x"));
    // The local text still has its seven characters from before the x was typed; one more gives 8,
    // the position right after the image.
    editor->setSelectedRange(TextRange{text.length() + 1, 0});
    QTest::keyClicks(editor->textView(), QStringLiteral("y"));
    const AttributedText now = editor->attributedText();
    ASSERT_EQ(now.string(), QStringLiteral("☐x task\uFFFCy"));
    EXPECT_FALSE(now.attributesAt(0).checkboxID.isEmpty());
    EXPECT_TRUE(now.attributesAt(1).checkboxID.isEmpty());
    EXPECT_TRUE(now.attributesAt(7).attachment.has_value());
    EXPECT_FALSE(now.attributesAt(8).attachment.has_value());
}

TEST_F(EditorTest, TextTypedNextToAnImageTakesTheFontRoundIt)
{
    TextAttributes larger = bodyAttributes(15);
    larger.font = TextFont::system(18);
    TextAttributes fontless; // an image pasted or read from elsewhere
    fontless.attachment = TextAttachment{QStringLiteral("image.png"), pngOf(8, 8), 8, 8};
    AttributedText imageLast(QStringLiteral("words "), larger);
    imageLast.append(QString(QChar(0xFFFC)), fontless);
    AttributedText imageFirst(QString(QChar(0xFFFC)), fontless);
    imageFirst.append(QStringLiteral("\nwords"), larger);
    struct Case {
        const char* what;
        AttributedText body;
        int caret;
        bool insertPhoto;
    };
    // The font comes from the text before the image when there is some, and from the text after it
    // when the image starts the body. In the first case the photo goes in at the caret, and the
    // typing follows right behind it.
    const Case cases[] = {
        {"after a photo inserted", AttributedText(QStringLiteral("before "), larger), 7, true},
        {"after an image without a font", imageLast, 7, false},
        {"before an image that starts the body", imageFirst, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.body, c.caret);
        if (c.insertPhoto) {
            QImage photo(40, 30, QImage::Format_RGB32);
            photo.fill(Qt::darkGreen);
            controller.insertImage(photo);
        }
        QTest::keyClicks(editor->textView(), QStringLiteral("typed"));
        const AttributedText now = editor->attributedText();
        const qsizetype typed = now.string().indexOf(QStringLiteral("typed"));
        ASSERT_GE(typed, 0);
        // The first and the last typed letter are both checked: the font has to hold for the whole
        // word, not just for the first key.
        EXPECT_EQ(now.attributesAt(int(typed)).font, larger.font);
        EXPECT_EQ(now.attributesAt(int(typed) + 4).font, larger.font);
    }
}

TEST_F(EditorTest, LineSpacingAddsSpaceByEachLinesFontAndLeavesTheBodyAlone)
{
    TextAttributes heading = bodyAttributes(15);
    heading.font = TextFont::system(22, true);
    AttributedText text(QStringLiteral("Title\n"), heading);
    text.append(QStringLiteral("body"), bodyAttributes(15));
    show(text, 0);
    editor->setLineSpacingFactor(0.3);
    QTextBlock first = editor->textView()->document()->firstBlock();
    // The space is the factor times the line's own font size: 0.3 × 22 = 6.6 for the heading and
    // 0.3 × 15 = 4.5 for the body line.
    EXPECT_DOUBLE_EQ(first.blockFormat().lineHeight(), 0.3 * 22);
    EXPECT_EQ(first.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    EXPECT_DOUBLE_EQ(first.next().blockFormat().lineHeight(), 0.3 * 15);
    // Spacing belongs to the view: it sits in the document's block formats, but must not come back
    // as part of the body.
    EXPECT_EQ(editor->attributedText(), text);
    editor->setLineSpacingFactor(0);
    // A factor of 0 removes the property altogether instead of storing a height of 0.
    EXPECT_FALSE(editor->textView()->document()->firstBlock().blockFormat().hasProperty(QTextFormat::LineHeight));
}

TEST_F(EditorTest, ChangingLineSpacingKeepsWhatCanBeUndone)
{
    show(AttributedText(QStringLiteral("first\nsecond"), bodyAttributes(15)), 5);
    QTest::keyClicks(editor->textView(), QStringLiteral(" line"));
    ASSERT_EQ(shown(), QStringLiteral("first line\nsecond"));
    QSignalSpy changes(editor, &MacRichTextEditor::attributedTextChanged);
    // The factors set a spacing, change it, remove it and set it again. With 0.0 the property is
    // absent and lineHeight() gives 0, so the same product holds for that round too.
    for (const double factor : {0.3, 0.6, 0.0, 0.3}) {
        editor->setLineSpacingFactor(factor);
        EXPECT_TRUE(editor->textView()->document()->isUndoAvailable()) << factor;
        EXPECT_DOUBLE_EQ(editor->textView()->document()->lastBlock().blockFormat().lineHeight(), factor * 15) << factor;
    }
    EXPECT_EQ(changes.count(), 0); // no edit of the body
    editor->undo();
    EXPECT_EQ(shown(), QStringLiteral("first\nsecond"));
    // The spacing is no step of its own: it stays when the typing is undone.
    EXPECT_DOUBLE_EQ(editor->textView()->document()->firstBlock().blockFormat().lineHeight(), 0.3 * 15);
    // The typing was the only step. If any of the four spacing changes had been recorded,
    // something would still be left to undo here.
    EXPECT_FALSE(editor->textView()->document()->isUndoAvailable());
}

TEST_F(EditorTest, WhatWasUndoneCanStillBeRedoneAfterTheLineSpacingChanges)
{
    show(AttributedText(QStringLiteral("first\nsecond"), bodyAttributes(15)), 5);
    QTest::keyClicks(editor->textView(), QStringLiteral(" line"));
    // The text is now 17 characters long, so this is its end. Moving the caret splits the typing
    // into two undo steps, undone one at a time below.
    editor->setSelectedRange(TextRange{17, 0});
    QTest::keyClicks(editor->textView(), QStringLiteral("!"));
    ASSERT_EQ(shown(), QStringLiteral("first line\nsecond!"));
    editor->undo();
    editor->undo();
    ASSERT_EQ(shown(), QStringLiteral("first\nsecond"));
    editor->setSelectedRange(TextRange{2, 0});
    QSignalSpy changes(editor, &MacRichTextEditor::attributedTextChanged);

    // An ordinary edit of a Qt document drops the steps waiting to be redone, so the spacing has
    // to be applied in a way that keeps them. The text, the caret and the change signal must not
    // notice it either.
    editor->setLineSpacingFactor(0.3);
    EXPECT_EQ(shown(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(editor->selectedRange(), (TextRange{2, 0}));
    EXPECT_DOUBLE_EQ(editor->textView()->document()->lastBlock().blockFormat().lineHeight(), 0.3 * 15);
    EXPECT_TRUE(editor->formattingState().canRedo);
    EXPECT_FALSE(editor->formattingState().canUndo);

    editor->redo();
    EXPECT_EQ(shown(), QStringLiteral("first line\nsecond"));
    editor->redo();
    EXPECT_EQ(shown(), QStringLiteral("first line\nsecond!"));
    EXPECT_FALSE(editor->formattingState().canRedo);
    // Checked again after the redo, because steps recorded before the spacing was set could
    // otherwise bring back lines without it.
    for (const QTextBlock& block : {editor->textView()->document()->firstBlock(), editor->textView()->document()->lastBlock()})
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 0.3 * 15);
    editor->undo();
    editor->undo();
    EXPECT_EQ(shown(), QStringLiteral("first\nsecond"));
}

TEST_F(EditorTest, TheTextIsInsetEightAtTheSidesAndTwelveAboveAndBelow)
{
    show(AttributedText(QStringLiteral("first line"), bodyAttributes(15)), 0);
    RichTextView* view = editor->textView();
    QTextCursor start(view->document());
    const QRect caret = view->cursorRect(start);
    // The caret at position 0 shows the left and top inset on screen, with one pixel of tolerance.
    // Right and bottom have no caret to measure, so they are read from the root frame.
    EXPECT_NEAR(caret.left(), 8, 1);
    EXPECT_NEAR(caret.top(), 12, 1);
    const QTextFrameFormat frame = view->document()->rootFrame()->frameFormat();
    EXPECT_EQ(frame.rightMargin(), 8);
    EXPECT_EQ(frame.bottomMargin(), 12);
    // Neither the first text nor the inset is a step to undo.
    EXPECT_FALSE(view->document()->isUndoAvailable());
}

TEST_F(EditorTest, ATypedWebAddressBecomesALinkWhenTheWordEnds)
{
    show(AttributedText(QString(), bodyAttributes(15)), 0);
    QTest::keyClicks(editor->textView(), QStringLiteral("see www.example.org"));
    EXPECT_TRUE(editor->attributedText().attributesAt(6).link.isEmpty()); // not while it is typed
    QTest::keyClick(editor->textView(), Qt::Key_Space);
    AttributedText text = editor->attributedText();
    EXPECT_EQ(text.string(), QStringLiteral("see www.example.org "));
    for (const int at : {4, 18}) {
        EXPECT_EQ(text.attributesAt(at).link, QStringLiteral("http://www.example.org")) << at;
        EXPECT_EQ(text.attributesAt(at).colorRole, ColorRole::link) << at;
        EXPECT_EQ(text.attributesAt(at).font, TextFont::system(15)) << at;
    }
    EXPECT_TRUE(text.attributesAt(3).link.isEmpty());
    EXPECT_TRUE(text.attributesAt(19).link.isEmpty());
    // What follows is plain text again.
    QTest::keyClicks(editor->textView(), QStringLiteral("now"));
    EXPECT_TRUE(editor->attributedText().attributesAt(21).link.isEmpty());

    // Return ends the word too, and the punctuation after an address stays out of the link.
    QTest::keyClicks(editor->textView(), QStringLiteral(" https://a.org/x."));
    QTest::keyClick(editor->textView(), Qt::Key_Return);
    text = editor->attributedText();
    // The second address starts at 24 and ends at 38, so 25 is inside it and the full stop is at
    // 39.
    EXPECT_EQ(text.attributesAt(25).link, QStringLiteral("https://a.org/x"));
    EXPECT_TRUE(text.attributesAt(39).link.isEmpty()); // the full stop

    // Undo takes the link back and leaves the text.
    editor->undo();
    EXPECT_EQ(editor->attributedText().string(), QStringLiteral("see www.example.org now https://a.org/x.\n"));
    EXPECT_TRUE(editor->attributedText().attributesAt(25).link.isEmpty());
}

TEST_F(EditorTest, WordsThatAreNoAddressStayAsTheyAre)
{
    show(AttributedText(QStringLiteral("x"), bodyAttributes(15)), 1);
    QSignalSpy changes(editor, &MacRichTextEditor::attributedTextChanged);
    QTest::keyClicks(editor->textView(), QStringLiteral(" plain www. words "));
    EXPECT_EQ(changes.count(), 18); // one per key, no more
    const AttributedText text = editor->attributedText();
    for (int at = 0; at < text.length(); ++at)
        EXPECT_TRUE(text.attributesAt(at).link.isEmpty()) << at;
}

// Notes where its document is freed: a child of the document goes with it, on the same thread.
class DeletionWitness : public QObject {
public:
    DeletionWitness(QObject* parent, std::atomic<QThread*>* thread) : QObject(parent), m_thread(thread) {}
    // May run on a worker while the test's thread polls the value, hence the atomic. The variable
    // it writes to belongs to the test and has to outlive the document.
    ~DeletionWitness() override { m_thread->store(QThread::currentThread()); }

private:
    std::atomic<QThread*>* m_thread;
};

// The document of a large body takes long to free: it is freed on a worker once the editor is
// gone, so that the window does not wait for it; a small one's goes with the editor at once.
TEST(EditorTeardown, ALargeBodysDocumentIsFreedOnAWorkerAndASmallOnesAtOnce)
{
    QString large;
    // Grows line by line until it is at least 1000 characters past the editor's own bound, so the
    // case stays on the large side if that bound is changed.
    for (int line = 0; large.size() < MacRichTextEditor::backgroundFreeCharacters + 1000; ++line)
        large += QStringLiteral("Line %1 of a long note, with a few words on it\n").arg(line);
    const struct {
        const char* name;
        QString text;
        bool onAWorker;
    } cases[] = {
        {"large", large, true},
        {"small", QStringLiteral("A short note\nof two lines"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        window->resize(640, 480);
        auto* layout = new QVBoxLayout(window.get());
        auto* editor = new MacRichTextEditor(window.get());
        layout->addWidget(editor);
        window->show();
        editor->setAttributedText(AttributedText(c.text, bodyAttributes(15)));
        editor->setSelectedRange(TextRange{3, 0});
        // Gives the document an undo step and a moved caret, so that it is torn down in a used
        // state and not fresh from being set.
        QTest::keyClick(editor->textView(), Qt::Key_A);
        editor->highlightRange(TextRange{10, 5}); // marks that point into the document
        QApplication::processEvents();
        std::atomic<QThread*> freedOn{nullptr};
        // Owned by the document, which deletes it as its child.
        new DeletionWitness(editor->textView()->document(), &freedOn);

        window.reset();
        if (!c.onAWorker) {
            // No waiting for the small body: its document must already be gone when the window's
            // reset returns.
            EXPECT_EQ(freedOn.load(), QThread::currentThread());
            continue;
        }
        // The worker may finish at any time after the window is gone, so the test polls; a null
        // thread means the document still exists.
        ASSERT_TRUE(test::pollUntil([&] { return freedOn.load() != nullptr; })) << "the document was never freed";
        EXPECT_NE(freedOn.load(), QThread::currentThread());
    }
}
