#include "store/chunking/PassageRenewal.h"

#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/ChunkingService.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <set>
#include <vector>

namespace pellora {

namespace {

// The note's text is still the very string that was cut: a copy keeps its buffer alive, so an
// equal address means no writer replaced it (cheap, unlike comparing megabytes).
bool isSameString(const QString& now, const QString& cut)
{
    return now.size() == cut.size() && now.constData() == cut.constData();
}

using Passages = QList<ChunkingService::ChunkData>;

// A renewal whose passages have not been swapped in yet.
struct InFlight {
    quint64 number = 0;
    QPointer<Note> note;
    QPointer<ModelContext> context;
    QString text;
    QFuture<Passages> cut;
};

// The renewals on their way, on the contexts' thread only.
std::vector<InFlight>& renewalsInFlight()
{
    static std::vector<InFlight> renewals;
    return renewals;
}

// Takes the renewal out of those on their way; false when the quit took it already.
bool takeRenewal(quint64 number)
{
    auto& renewals = renewalsInFlight();
    for (auto it = renewals.begin(); it != renewals.end(); ++it)
        if (it->number == number) {
            renewals.erase(it);
            return true;
        }
    return false;
}

// After the event loop has ended nothing delivers a worker's result: the renewals left are
// finished and saved then (the contexts' own quit saves may have run already).
void finishRenewalsWhenTheAppQuits()
{
    static bool connected = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (connected || app == nullptr)
        return;
    connected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        std::vector<QPointer<ModelContext>> contexts;
        for (const InFlight& renewal : renewalsInFlight())
            if (renewal.context && std::find(contexts.begin(), contexts.end(), renewal.context) == contexts.end())
                contexts.push_back(renewal.context);
        for (const QPointer<ModelContext>& context : contexts)
            if (context && renewPassagesInFlightNow(*context))
                context->save();
    });
}

} // namespace

void renewPassagesInBackground(Note& note, ModelContext& context, std::function<void()> renewed)
{
    static quint64 lastNumber = 0;
    const quint64 number = ++lastNumber;
    const QString text = note.bodyText();
    QPointer<ModelContext> store(&context);
    QFuture<Passages> cut = runOnPool(*QThreadPool::globalInstance(), [text] { return ChunkingService::notePassages(text); });
    // A note gone meanwhile took its delivery along: its text is let go here.
    std::erase_if(renewalsInFlight(), [](const InFlight& renewal) { return renewal.note.isNull(); });
    renewalsInFlight().push_back(InFlight { number, &note, &context, text, cut });
    finishRenewalsWhenTheAppQuits();
    // The watcher is the note's: a note gone takes the delivery with it.
    whenFinished(&note, cut,
                 [target = &note, store, text, renewed = std::move(renewed), number](const QFuture<Passages>& done) {
                     if (!takeRenewal(number))
                         return; // finished at quit
                     if (!store || target->isDeleted() || target->modelContext() != store.data()
                         || !done.isResultReadyAt(0))
                         return;
                     if (!isSameString(target->bodyText(), text)) {
                         renewPassagesInBackground(*target, *store, renewed);
                         return;
                     }
                     ChunkingService::replaceTextChunks(*target, *store, done.result());
                     if (renewed)
                         renewed();
                 });
}

bool renewPassagesInFlightNow(ModelContext& context)
{
    std::vector<InFlight> ours;
    auto& renewals = renewalsInFlight();
    for (auto it = renewals.begin(); it != renewals.end();) {
        if (it->note.isNull() || it->context.isNull() || it->context == &context) {
            if (it->context == &context)
                ours.push_back(std::move(*it));
            it = renewals.erase(it);
        } else {
            ++it;
        }
    }
    std::set<const Note*> renewedNotes;
    // The latest renewal of a note is the one that counts.
    for (auto it = ours.rbegin(); it != ours.rend(); ++it) {
        Note* note = it->note.data();
        if (note == nullptr || note->isDeleted() || note->modelContext() != &context || !renewedNotes.insert(note).second)
            continue;
        if (it->cut.isFinished() && it->cut.isResultReadyAt(0) && isSameString(note->bodyText(), it->text))
            ChunkingService::replaceTextChunks(*note, context, it->cut.result());
        else
            ChunkingService::rechunk(*note, context);
    }
    return !renewedNotes.empty();
}

} // namespace pellora
