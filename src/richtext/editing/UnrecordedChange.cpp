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
    // A step of our own can only go on top of the whole history: the steps that could be redone
    // are redone first and undone again after it, so that they can still be redone.
    // (Each redo takes at least one step, so this ends; availableRedoSteps() counts one short.)
    int redone = 0;
    for (; document.isRedoAvailable(); ++redone)
        document.redo();
    document.appendUndoItem(new ChangeWhileUndoing(change));
    document.undo();
    // The step of our own is now the only one that could be redone: it goes.
    document.clearUndoRedoStacks(QTextDocument::RedoStack);
    for (int i = 0; i < redone; ++i)
        document.undo();
    document.setModified(modified);
}

} // namespace pellora
