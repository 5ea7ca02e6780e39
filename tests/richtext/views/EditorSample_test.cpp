// A sample note in the editor with its toolbar: checks that it renders, and writes a picture of
// it when PELLORA_EDITOR_SAMPLE_PNG names a file (PELLORA_EDITOR_SAMPLE_SECONDS keeps the window
// up that long, for a screen grab under Xvfb).
#include "richtext/editing/BodyEditing.h"
#include "richtext/editing/ImageAttachments.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// Builds the body piece by piece at the end of one text, so a position taken from its length is
// valid only until the next append or insertion. The test below puts its caret at a fixed offset,
// so a change to the words before the bold name moves that name away from the caret.
AttributedText sampleBody()
{
    const TextAttributes body = bodyAttributes(15);
    TextAttributes heading = body;
    heading.font = TextFont::system(22, true);
    TextAttributes subheading = body;
    subheading.font = TextFont::system(18, true);
    TextAttributes bold = body;
    bold.font = TextFont::system(15, true);
    TextAttributes italic = body;
    italic.font = TextFont::system(15, false, true);
    TextAttributes underlined = body;
    underlined.underlineStyle = 1;
    TextAttributes link = body;
    link.link = QStringLiteral("https://example.org/agenda");
    link.colorRole = ColorRole::link;
    TextAttributes noteLink = link;
    noteLink.link = QStringLiteral("pellora://note/4B2E0C1A-0000-4000-8000-000000000001");
    // The first-line indent and the head indent are equal, so the lines a long paragraph wraps to
    // start where its first line does.
    TextAttributes indented = body;
    indented.paragraph.headIndent = 24;
    indented.paragraph.firstLineHeadIndent = 24;

    AttributedText text(QStringLiteral("Garden plan\n"), heading);
    text.append(QStringLiteral("Notes from Saturday's walk with "), body);
    text.append(QStringLiteral("Maya"), bold);
    text.append(QStringLiteral(", "), body);
    text.append(QStringLiteral("mostly"), italic);
    text.append(QStringLiteral(" about the "), body);
    text.append(QStringLiteral("north beds"), underlined);
    text.append(QStringLiteral(".\nTo buy\n"), body);
    // The last seven characters are "To buy" and its line break. They were appended as body text
    // and are restyled here, so the count must follow if those words change.
    text.setAttributes(text.length() - 7, 7, subheading);
    text.append(QStringLiteral("• Tomato seedlings\n• Mulch, two bags\n"), body);
    text.append(QStringLiteral("• Stakes for the beans\n"), indented);
    text.append(QStringLiteral("1. Clear the weeds\n2. Turn the compost\n"), body);
    // The position is taken before the paragraph is appended, so the checkbox goes in front of its
    // words. It is read again for the second box, since the text has grown by then. Only the first
    // box has its state set, through the string its insertion returned.
    int box = text.length();
    text.append(QStringLiteral("Water the herbs\n"), body);
    const QString done = insertCheckbox(text, box, 15);
    setCheckboxState(text, done, true);
    box = text.length();
    text.append(QStringLiteral("Ask about the fence\n"), body);
    insertCheckbox(text, box, 15);

    // A new QImage holds uninitialised pixels, so the gradient has to fill the whole rectangle
    // before the shapes are drawn over it.
    QImage photo(360, 160, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 160);
    sky.setColorAt(0, QColor(120, 180, 235));
    sky.setColorAt(1, QColor(210, 235, 250));
    painter.fillRect(photo.rect(), sky);
    painter.setBrush(QColor(70, 140, 60));
    painter.setPen(Qt::NoPen);
    // The centre lies below the picture: with y 190 and a vertical radius of 90 the top is at 100,
    // so of 160 rows only the last 60 or so show the hill.
    painter.drawEllipse(QPoint(90, 190), 200, 90);
    painter.setBrush(QColor(95, 165, 75));
    painter.drawEllipse(QPoint(300, 200), 180, 90);
    painter.end();
    TextAttributes image;
    image.attachment = makeImageAttachment(photo);
    // U+FFFC is the one character that stands for the attachment in the text. The line breaks
    // before and after it give the picture a paragraph of its own.
    text.append(QString(QChar(0xFFFC)), image);
    text.append(QStringLiteral("\nAgenda: "), body);
    text.append(QStringLiteral("example.org/agenda"), link);
    text.append(QStringLiteral(" · see "), body);
    text.append(QStringLiteral("Seed order"), noteLink);
    return text;
}

} // namespace

TEST(EditorSample, ShowsASampleNoteWithItsToolbar)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Garden plan"));
    window.resize(760, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* toolbar = new MacFormattingToolbar(true, &window);
    auto* editor = new MacRichTextEditor(&window);
    layout->addWidget(toolbar);
    layout->addWidget(editor, 1);
    // Connected before the body and the selection are set, so that the states they cause reach the
    // toolbar.
    QObject::connect(editor, &MacRichTextEditor::formattingStateChanged, toolbar, &MacFormattingToolbar::setFormattingState);
    editor->setBackgroundColor(QColor(0xfe, 0xf0, 0x8a).lighter(112));
    editor->setAttributedText(sampleBody());
    // The heading with its break takes 12 characters and the words before the name 32, so the name
    // covers 44 to 48 and 46 is its middle.
    editor->setSelectedRange(TextRange{46, 0}); // inside the bold name
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(toolbar->formattingState().isBold);

    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // A grab is measured in device pixels: at a ratio of 2, a 760 by 720 window gives a picture of
    // 1520 by 1440.
    EXPECT_EQ(picture.size(), window.size() * picture.devicePixelRatio());
    const QString path = qEnvironmentVariable("PELLORA_EDITOR_SAMPLE_PNG");
    if (!path.isEmpty()) {
        EXPECT_TRUE(picture.save(path));
    }
    // An unset or non-numeric variable reads as 0, so an ordinary run does not wait here.
    if (const int seconds = qEnvironmentVariableIntValue("PELLORA_EDITOR_SAMPLE_SECONDS"); seconds > 0) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}
