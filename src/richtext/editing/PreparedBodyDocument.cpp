#include "richtext/editing/PreparedBodyDocument.h"

#include "richtext/editing/BodyTextDocument.h"

#include <QThread>

namespace pellora {

PreparedBodyDocument::~PreparedBodyDocument()
{
    if (m_document == nullptr)
        return;
    if (m_document->thread() == QThread::currentThread())
        delete m_document;
    else
        m_document->deleteLater();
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
    document->moveToThread(target);
    return std::make_shared<PreparedBodyDocument>(document);
}

} // namespace pellora
