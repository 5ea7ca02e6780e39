#include "integrations/QuickCaptureDraft.h"

#include "base/Announcer.h"
#include "base/Text.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/NoteType.h"
#include "store/chunking/ChunkingService.h"

namespace pellora {

void QuickCaptureDraft::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void QuickCaptureDraft::setProblem(const std::optional<QString>& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void QuickCaptureDraft::requestFocus()
{
    ++m_focusRequest;
    emit focusRequested();
}

bool QuickCaptureDraft::canSave() const { return !text::trimmedWhitespaceAndNewlines(m_text).isEmpty(); }

QuickCaptureSaveOutcome saveQuickCapture(QuickCaptureDraft& draft, const ModelContainerResult& store,
                                         Announcer* announcer)
{
    const QString body = text::trimmedWhitespaceAndNewlines(draft.text());
    if (body.isEmpty())
        return QuickCaptureSaveOutcome::hidePanel;
    if (!store.isOpen()) {
        draft.setProblem(QuickCaptureDraft::saveFailedText());
        return QuickCaptureSaveOutcome::keepPanel;
    }
    ModelContext& context = store.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(body, std::nullopt, Note::defaultColor, QStringList{}, false,
                                                       false, NoteType::sticky));
    ChunkingService::rechunk(*note, context);
    if (!context.save()) {
        if (!note->isDeleted())
            context.deleteRecord(note);
        draft.setProblem(QuickCaptureDraft::saveFailedText());
        return QuickCaptureSaveOutcome::keepPanel;
    }
    draft.setText(QString());
    draft.setProblem(std::nullopt);
    if (announcer)
        announcer->announce(QStringLiteral("Note saved"));
    return QuickCaptureSaveOutcome::hidePanel;
}

} // namespace pellora
