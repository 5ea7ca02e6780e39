#include "richtext/editing/UnrecordedChange.h"

#include <QTextDocument>

namespace pellora {

namespace {

// The document records nothing while it undoes a step; a step of our own, undone at once, is the
// only way in without clearing the history (switching recording off clears it).
class ChangeWhileUndoing : public QAbstractUndoItem {
public:
    explicit ChangeWhileUndoing(const std::function<void()>& change)
        : m_change(change)
    {
    }
    void undo() override
    {
        if (m_change) {
            m_change();
            m_change = nullptr;
        }
    }
    void redo() override {}

private:
    std::function<void()> m_change;
};

} // namespace

void changeWithoutUndoStep(QTextDocument& document, const std::function<void()>& change)
{
    if (!document.isUndoRedoEnabled()) {
        change();
        return;
    }
    const bool modified = document.isModified();
    document.clearUndoRedoStacks(QTextDocument::RedoStack);
    document.appendUndoItem(new ChangeWhileUndoing(change));
    document.undo();
    // The step of our own is now the only one that could be redone: it goes.
    document.clearUndoRedoStacks(QTextDocument::RedoStack);
    document.setModified(modified);
}

} // namespace pellora
