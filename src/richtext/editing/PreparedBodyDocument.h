#pragma once

#include "richtext/document/AttributedText.h"
#include "richtext/editing/DocumentBridge.h"

#include <QFont>
#include <QTextFrameFormat>

#include <memory>
#include <optional>

class QThread;

namespace pellora {

class BodyTextDocument;

// How a view writes a body into its document, taken on the GUI thread so that a worker can
// write it the same way.
struct DocumentRecipe {
    BridgeOptions options;
    QFont defaultFont;
    qreal imagePixelRatio = 1;
    // The view's margins round the text, set before the body is written: set later, they would
    // count as a change of every paragraph.
    std::optional<QTextFrameFormat> rootFrameFormat;
};

// A body already written into a document no view watches, made on a worker and handed to the
// thread that shows it. Owns the document until a view takes it; one never taken is deleted
// on the shared thread pool, handed there by its own thread.
class PreparedBodyDocument {
public:
    explicit PreparedBodyDocument(BodyTextDocument* document) : m_document(document) {}
    ~PreparedBodyDocument();
    PreparedBodyDocument(const PreparedBodyDocument&) = delete;
    PreparedBodyDocument& operator=(const PreparedBodyDocument&) = delete;

    // The document, now the caller's (on the thread it was handed to); none once taken.
    BodyTextDocument* take();

private:
    BodyTextDocument* m_document;
};

// Writes `text` into a new document as `recipe` says and hands it to `target`. Any thread; the
// text is not shared with anyone while this runs.
std::shared_ptr<PreparedBodyDocument> prepareBodyDocument(const AttributedText& text, const DocumentRecipe& recipe,
                                                          QThread* target);

} // namespace pellora
