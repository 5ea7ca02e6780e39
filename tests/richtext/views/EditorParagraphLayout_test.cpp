// A body saved by another writer, with line spacing and tab stops of its own, as the editor lays
// it out. When PELLORA_PARAGRAPH_LAYOUT_PNG names a file, the picture is written there.
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "richtext/document/RtfReader.h"
#include "support/Fixtures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

QTextBlock blockStartingWith(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(text))
            return block;
    }
    ADD_FAILURE() << "no paragraph starts with " << text.toStdString();
    return {};
}

// The distance from one line's top to the next one's in a block of two lines or more.
double lineAdvance(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() < 2)
        return 0;
    return layout->lineAt(1).y() - layout->lineAt(0).y();
}

} // namespace

TEST(EditorParagraphLayout, LineSpacingAndTabStopsOfAnotherWriterAreShown)
{
    std::optional<AttributedText> body =
        readRtf(test::fixtureBytes(QStringLiteral("richtext/libreoffice-saved-line-spacing-tabs.rtf"))).text;
    ASSERT_TRUE(body.has_value());
    // Long enough to wrap, so that the spacing between lines shows.
    const QString words = QStringLiteral(" — a paragraph long enough to run over several lines of the editor's width");
    for (const QString& paragraph : {QStringLiteral("One and a half"), QStringLiteral("Exactly 18"), QStringLiteral("Leading 4")}) {
        const int end = int(body->string().indexOf(paragraph)) + int(paragraph.size());
        const TextAttributes attributes = body->attributesAt(end - 1);
        body->insert(end, words, attributes);
    }
    TextAttributes plainAttributes = body->attributesAt(0);
    plainAttributes.paragraph = ParagraphStyle{};
    body->append(QStringLiteral("\nPlain") + words, plainAttributes);

    QWidget window;
    window.resize(520, 520);
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new MacRichTextEditor(&window);
    layout->addWidget(editor);
    editor->setAttributedText(*body);
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();

    QTextDocument& document = *editor->textView()->document();
    document.documentLayout()->documentSize(); // lays out every block
    const double plain = lineAdvance(blockStartingWith(document, QStringLiteral("Plain")));
    const double oneAndAHalf = lineAdvance(blockStartingWith(document, QStringLiteral("One and a half")));
    const double exactly = lineAdvance(blockStartingWith(document, QStringLiteral("Exactly 18")));
    ASSERT_GT(plain, 0);
    EXPECT_NEAR(oneAndAHalf, 1.5 * plain, 1.5);
    EXPECT_NEAR(exactly, 18, 0.5);

    // Each word after a tab starts at its stop: left at 1 cm; centred on 4 cm; ending at 8 cm.
    const QTextBlock tabs = blockStartingWith(document, QStringLiteral("a\tleft"));
    const QTextLine line = tabs.layout()->lineAt(0);
    const auto xOf = [&](const QString& word) { return line.cursorToX(int(tabs.text().indexOf(word))); };
    const auto endOf = [&](const QString& word) { return line.cursorToX(int(tabs.text().indexOf(word) + word.size())); };
    const double indent = line.cursorToX(0);
    EXPECT_NEAR(xOf(QStringLiteral("left")) - indent, 28.35, 1);
    EXPECT_NEAR((xOf(QStringLiteral("centre")) + endOf(QStringLiteral("centre"))) / 2 - indent, 113.4, 1);
    EXPECT_NEAR(endOf(QStringLiteral("right")) - indent, 226.75, 1);

    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    if (const QString path = qEnvironmentVariable("PELLORA_PARAGRAPH_LAYOUT_PNG"); !path.isEmpty()) {
        EXPECT_TRUE(picture.save(path));
    }
}
