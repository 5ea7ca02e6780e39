// A body written into a document on a worker, as a large note's is, and handed to the GUI thread.
#include "richtext/editing/BodyDocumentLayout.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/DocumentParagraphs.h"
#include "richtext/editing/PreparedBodyDocument.h"
#include "support/Deadline.h"
#include "support/ImageBytes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextFrame>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace pellora;

namespace {

// Three runs: words, one U+FFFC whose attributes carry the picture, and words again. The line
// break after the image starts the last run, so the image is a paragraph of its own. The words
// have an explicit font of 15 points, which a document's default font must not replace.
AttributedText bodyWithImage()
{
    TextAttributes body;
    TextFont font;
    font.pointSize = 15;
    body.font = font;
    AttributedText text(QStringLiteral("A heading line\n"), body);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 20));
    TextAttributes image;
    image.attachment = TextAttachment{QStringLiteral("image.png"), test::encodedImage(picture), 40, 30};
    text.append(QString(QChar(0xFFFC)), image);
    text.append(QStringLiteral("\nand words after it."), body);
    return text;
}

// A child of a document that says on which thread it was freed.
class FreeingWitness : public QObject {
public:
    // The place to write to is shared, not referenced, so it is still there if the document is
    // freed after the test that made the witness has ended.
    FreeingWitness(std::shared_ptr<std::atomic<QThread*>> freedOn, QObject* parent)
        : QObject(parent), m_freedOn(std::move(freedOn)) {}
    // A parent deletes its children in its own destructor, so this runs on the thread that deletes
    // the document. Until then the stored pointer is null, which is how the tests tell "not yet
    // freed".
    ~FreeingWitness() override { m_freedOn->store(QThread::currentThread()); }

private:
    std::shared_ptr<std::atomic<QThread*>> m_freedOn;
};

std::shared_ptr<PreparedBodyDocument> prepareOnAnotherThread(const AttributedText& text, const DocumentRecipe& recipe)
{
    // Read before the task starts: inside the lambda the current thread would be the worker, and
    // the document would be handed to the wrong one.
    QThread* gui = QThread::currentThread();
    // The async policy forces another thread; a deferred task would run on this one at the wait.
    // Text and recipe are captured by value, so the worker holds its own.
    std::future<std::shared_ptr<PreparedBodyDocument>> prepared =
        std::async(std::launch::async, [text, recipe, gui] { return prepareBodyDocument(text, recipe, gui); });
    return test::await(std::move(prepared), "the prepared document");
}

// The paragraphs read again at the first snapshot once the view's margins are given, as the
// editor gives them when it shows the document.
qsizetype paragraphsReadAfterShowing(QTextDocument& document)
{
    // Fetched before the margins are touched, so that a format change below happens while it
    // exists.
    DocumentParagraphs& paragraphs = DocumentParagraphs::of(document);
    QTextFrameFormat inset = document.rootFrame()->frameFormat();
    // A document that already has these margins is not written to at all, so a count of 0 means
    // showing it left nothing to read again. Left and top stand for all four here; whoever
    // prepares the margins must set right and bottom too.
    if (inset.leftMargin() != 8 || inset.topMargin() != 12) {
        inset.setLeftMargin(8);
        inset.setRightMargin(8);
        inset.setTopMargin(12);
        inset.setBottomMargin(12);
        document.rootFrame()->setFrameFormat(inset);
    }
    // The count below belongs to the latest snapshot, so the snapshot has to come first.
    paragraphs.snapshot();
    return paragraphs.lastParagraphsRead();
}

TEST(PreparedBodyDocument, WrittenOnAWorkerItIsTheBodyAsTheGuiThreadWouldWriteIt)
{
    const AttributedText text = bodyWithImage();
    DocumentRecipe recipe;
    recipe.defaultFont.setPointSizeF(17);
    recipe.imagePixelRatio = 2;
    std::shared_ptr<PreparedBodyDocument> prepared = prepareOnAnotherThread(text, recipe);
    // take() gives up ownership, so the result goes straight into a unique_ptr; a second call has
    // nothing left to give.
    std::unique_ptr<BodyTextDocument> document(prepared->take());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(prepared->take(), nullptr) << "taken once";
    EXPECT_EQ(document->thread(), QThread::currentThread());
    // 17 points is the document's default while the body's words say 15, so the equality below
    // also shows that the default didn't leak into the text.
    EXPECT_EQ(document->defaultFont().pointSizeF(), 17);
    EXPECT_EQ(document->imagePixelRatio(), 2);
    EXPECT_EQ(readBody(*document), text);

    // The yardstick: the same body with the same options, written directly on this thread. Both
    // are read back the same way, so any difference comes from how they were written.
    BodyTextDocument here;
    writeBody(here, text, recipe.options);
    EXPECT_EQ(readBody(here), readBody(*document));
}

TEST(PreparedBodyDocument, ADocumentNeverTakenGoesWithTheLastHolder)
{
    std::shared_ptr<PreparedBodyDocument> prepared = prepareOnAnotherThread(bodyWithImage(), DocumentRecipe{});
    // Dropped on another thread: its own thread hands it to the pool, which frees it.
    QPointer<BodyTextDocument> watched;
    {
        // The document is taken out and wrapped in a new holder only to get at its pointer.
        // Assigning the new holder lets the emptied one go.
        BodyTextDocument* document = prepared->take();
        watched = document;
        prepared = std::make_shared<PreparedBodyDocument>(document);
    }
    auto freedThere = std::make_shared<std::atomic<QThread*>>(nullptr);
    // A QObject's parent must live on the thread that creates the child, which holds because the
    // document has been handed to this thread. The document owns the witness from here on.
    new FreeingWitness(freedThere, watched.data());
    // The only reference moves into the task and is reset there, so the last drop surely happens
    // off this thread. Waiting for the task makes the next check meaningful.
    test::await(std::async(std::launch::async, [held = std::move(prepared)]() mutable { held.reset(); }),
                "the other thread's drop");
    ASSERT_FALSE(watched.isNull()) << "not deleted from the other thread";
    // Its own thread passes it on to the pool from its event loop.
    QCoreApplication::sendPostedEvents();
    // The pool frees it at a time of its own, so this polls instead of checking once.
    ASSERT_TRUE(test::pollUntil([&] { return freedThere->load() != nullptr; })) << "the dropped document was never freed";
    EXPECT_NE(freedThere->load(), QThread::currentThread());

    // Dropped on its own thread (a note left before its body was shown): freed on a worker, not
    // on the thread that shows the notes.
    std::shared_ptr<PreparedBodyDocument> here = prepareOnAnotherThread(bodyWithImage(), DocumentRecipe{});
    // Kept only to attach the witness and to build the new holder; after the reset below the
    // pointer must not be used.
    BodyTextDocument* document = here->take();
    auto freedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    new FreeingWitness(freedOn, document);
    here = std::make_shared<PreparedBodyDocument>(document);
    here.reset();
    ASSERT_TRUE(test::pollUntil([&] { return freedOn->load() != nullptr; })) << "the dropped document was never freed";
    EXPECT_NE(freedOn->load(), QThread::currentThread());
}

} // namespace

TEST(PreparedBodyDocument, ItsParagraphsAreReadOnTheWorkerToo)
{
    const AttributedText text = bodyWithImage();
    std::shared_ptr<PreparedBodyDocument> prepared = prepareOnAnotherThread(text, DocumentRecipe{});
    std::unique_ptr<BodyTextDocument> document(prepared->take());
    ASSERT_NE(document, nullptr);
    document->documentLayout(); // as the view that adopts it lays it out
    DocumentParagraphs& paragraphs = DocumentParagraphs::of(*document);
    EXPECT_EQ(paragraphs.thread(), QThread::currentThread());
    // This snapshot is the one whose count is checked next, so the two lines must stay in this
    // order.
    EXPECT_EQ(paragraphs.snapshot().assemble(), text);
    EXPECT_EQ(paragraphs.lastParagraphsRead(), 0) << "nothing is left for this thread to read";
}

TEST(PreparedBodyDocument, ComesWithTheViewsMarginsAndItsLayoutSoThatShowingItChangesNoParagraph)
{
    const AttributedText text = bodyWithImage();
    DocumentRecipe recipe;
    QTextFrameFormat inset;
    // The same 8 and 12 that paragraphsReadAfterShowing looks for. With other values it would
    // write its own margins, and the final count would no longer speak for the prepared document.
    inset.setLeftMargin(8);
    inset.setRightMargin(8);
    inset.setTopMargin(12);
    inset.setBottomMargin(12);
    recipe.rootFrameFormat = inset;
    std::shared_ptr<PreparedBodyDocument> prepared = prepareOnAnotherThread(text, recipe);
    std::unique_ptr<BodyTextDocument> document(prepared->take());
    ASSERT_NE(document, nullptr);
    const QTextFrameFormat shown = document->rootFrame()->frameFormat();
    EXPECT_EQ(shown.leftMargin(), 8);
    EXPECT_EQ(shown.rightMargin(), 8);
    EXPECT_EQ(shown.topMargin(), 12);
    EXPECT_EQ(shown.bottomMargin(), 12);
    // documentLayout() makes Qt's standard layout when none was set, so a non-null pointer would
    // prove nothing; the cast to the editor's own type does.
    auto* layout = qobject_cast<BodyDocumentLayout*>(document->documentLayout());
    ASSERT_NE(layout, nullptr) << "the layout was not made on the worker";
    // The layout has to change threads together with its document, or this thread would be using
    // an object that belongs to the worker.
    EXPECT_EQ(layout->thread(), QThread::currentThread());
    EXPECT_EQ(paragraphsReadAfterShowing(*document), 0);
}
