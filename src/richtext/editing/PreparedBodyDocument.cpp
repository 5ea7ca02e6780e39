#include "richtext/editing/PreparedBodyDocument.h"

#include "base/DeleteOnPool.h"
#include "richtext/editing/BodyDocumentLayout.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentParagraphs.h"

#include <QTextFrame>
#include <QThread>

namespace pellora {

PreparedBodyDocument::~PreparedBodyDocument()
{
    if (m_document == nullptr)
        return;
    // One dropped (its note left or read again before it was shown) is freed on a worker: its
    // freeing grows with the body, and no view of this thread has touched it.
    if (m_document->thread() == QThread::currentThread())
        deleteOnPool(m_document);
    else // handed to the pool from its own thread, which only passes it on
        QMetaObject::invokeMethod(m_document, [document = m_document] { deleteOnPool(document); }, Qt::QueuedConnection);
}

BodyTextDocument* PreparedBodyDocument::take()
{
    return std::exchange(m_document, nullptr);
}

std::shared_ptr<PreparedBodyDocument> prepareBodyDocument(const AttributedText& text, const DocumentRecipe& recipe,
                                                          QThread* target)
{
    auto* document = new BodyTextDocument;
    document->setImagePixelRatio(recipe.imagePixelRatio);
    document->setDefaultFont(recipe.defaultFont);
    writeBody(*document, text, recipe.options);
    // After the body (writing it clears the document, frame format and all) and before the
    // layout: with a layout, a new frame format would count as a change of every paragraph.
    if (recipe.rootFrameFormat)
        document->rootFrame()->setFrameFormat(*recipe.rootFrameFormat);
    // Its layout's figures per paragraph are made here too, not on the thread that shows it.
    document->setDocumentLayout(new BodyDocumentLayout(document));
    // Its paragraphs are read here too, so that the first save after an edit reads only what
    // was edited.
    DocumentParagraphs::of(*document).snapshot();
    document->moveToThread(target);
    return std::make_shared<PreparedBodyDocument>(document);
}

} // namespace pellora
