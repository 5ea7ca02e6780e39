#include "store/retrieval/RetrievalIndex.h"

#include "base/FreeHeapPages.h"
#include "store/Chunk.h"
#include "store/ChunkAnnotation.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/retrieval/QueryAnalysis.h"
#include "store/retrieval/RetrievalText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace pellora {

RetrievalIndex::RetrievalIndex(ModelContext& context, QObject* parent)
    : QObject(parent)
    , m_context(&context)
    , m_vocabulary(std::make_shared<RetrievalVocabulary>())
{
    connect(&context, &ModelContext::recordInserted, this, &RetrievalIndex::recordInserted);
    connect(&context, &ModelContext::recordDeleted, this, &RetrievalIndex::recordDeleted);
    connect(&context, &ModelContext::recordChanged, this, &RetrievalIndex::recordChanged);
    connect(&context, &ModelContext::changesDiscarded, this, &RetrievalIndex::changesDiscarded);
}

RetrievalIndex::~RetrievalIndex() = default;

RetrievalVocabulary& RetrievalIndex::writableVocabulary()
{
    // A snapshot being scored elsewhere keeps reading the version it took: copy before writing.
    if (m_vocabulary.use_count() > 1)
        m_vocabulary = std::make_shared<RetrievalVocabulary>(*m_vocabulary);
    return *m_vocabulary;
}

std::shared_ptr<const ChunkFeatures> RetrievalIndex::featuresOf(const Chunk& chunk)
{
    auto& slot = m_chunks[&chunk];
    // An entry made for another chunk at the same address (after a discard) is not reused.
    if (slot && slot->chunkId == chunk.id())
        return slot;
    auto features = std::make_shared<ChunkFeatures>();
    features->chunkId = chunk.id();
    features->form = PackedForm(formOf(chunk.text()), writableVocabulary());
    features->startChar = chunk.startChar();
    features->endChar = chunk.endChar();
    // Only its form is needed from now on; a hit reads the text again.
    chunk.releaseText();
    slot = std::move(features);
    return slot;
}

std::shared_ptr<const NoteFeatures> RetrievalIndex::featuresOf(const Note& note)
{
    auto& slot = m_notes[&note];
    if (slot && slot->noteId == note.id())
        return slot;
    auto features = std::make_shared<NoteFeatures>();
    features->noteId = note.id();
    features->displayTitle = note.displayTitle();
    features->titleForm = formOf(features->displayTitle);
    features->titleLength = RetrievalText::characterCount(features->titleForm);
    RetrievalVocabulary& vocabulary = writableVocabulary();
    // Title words join the vocabulary too, so a question's words are compared by number.
    for (const QString& word : splitWords(features->titleForm)) {
        if (RetrievalText::characterCount(word) >= kMinimumTokenLength)
            features->titleWordIds.push_back(vocabulary.add(word));
    }
    std::sort(features->titleWordIds.begin(), features->titleWordIds.end());
    features->titleWordIds.erase(std::unique(features->titleWordIds.begin(), features->titleWordIds.end()),
                                 features->titleWordIds.end());
    features->titleTrigrams = vocabulary.trigramIds(features->titleForm);
    features->tags = note.tags();
    for (const QString& tag : features->tags) {
        features->tagForms.append(RetrievalText::form(tag));
        features->tagTrigrams.push_back(vocabulary.trigramIds(features->tagForms.last()));
    }
    slot = std::move(features);
    return slot;
}

QStringList RetrievalIndex::keywordFormsOf(const Chunk& chunk)
{
    if (chunk.annotations().empty())
        return {};
    const ChunkAnnotation* annotation = chunk.annotation(AnnotationKind::keywords);
    if (annotation == nullptr)
        return {};
    auto& entry = m_keywords[annotation];
    if (!entry.made || entry.jsonData != annotation->jsonData() || entry.kindRaw != annotation->kindRaw()) {
        entry.made = true;
        entry.jsonData = annotation->jsonData();
        entry.kindRaw = annotation->kindRaw();
        entry.forms.clear();
        for (const QString& keyword : chunk.keywords())
            entry.forms.append(RetrievalText::form(keyword));
    }
    return entry.forms;
}

std::shared_ptr<const RetrievalSnapshot::NoteEntry> RetrievalIndex::entryOf(const Note& note)
{
    auto& slot = m_entries[&note];
    if (slot && slot->features->noteId == note.id())
        return slot;
    auto entry = std::make_shared<RetrievalSnapshot::NoteEntry>();
    entry->features = featuresOf(note);
    entry->note = &note;
    entry->chunks.reserve(note.chunks().size());
    for (const Chunk* chunk : note.chunks())
        entry->chunks.push_back({featuresOf(*chunk), keywordFormsOf(*chunk)});
    slot = std::move(entry);
    return slot;
}

void RetrievalIndex::forgetEntryOf(const Note* note)
{
    if (note != nullptr)
        m_entries.remove(note);
}

RetrievalSnapshot RetrievalIndex::snapshot(const std::vector<Note*>& notes)
{
    m_warm = true;
    RetrievalSnapshot snapshot;
    snapshot.notes.reserve(notes.size());
    for (const Note* note : notes)
        snapshot.notes.push_back(entryOf(*note));
    // Taken last: every word of the entries above is in this version.
    snapshot.vocabulary = m_vocabulary;
    return snapshot;
}

RetrievalSnapshotParts RetrievalIndex::snapshotParts(const std::vector<Note*>& notes)
{
    m_warm = true;
    RetrievalSnapshotParts parts;
    parts.notes.reserve(notes.size());
    for (const Note* note : notes) {
        // An entry kept is current: every change that concerns it drops it.
        if (!m_entries.contains(note))
            entryOf(*note);
        parts.notes.push_back(note);
    }
    parts.entries = m_entries;
    // Taken last: every word of the entries above is in this version.
    parts.vocabulary = m_vocabulary;
    return parts;
}

QString RetrievalIndex::formOf(const QString& text)
{
    if (!m_preparedForms.isEmpty()) {
        const auto found = m_preparedForms.constFind(text);
        if (found != m_preparedForms.constEnd())
            return m_preparedForms.take(text);
    }
    return RetrievalText::form(text);
}

void RetrievalIndex::warmUp(std::function<void()> done)
{
    if (m_warmingUp || !m_context)
        return;
    m_warmingUp = true;
    // The passages' texts are not read when the store opens: they come first, read on a worker,
    // as reading them one by one here would hold up the window.
    QPointer<RetrievalIndex> self(this);
    m_context->readDeferredValues([self, done = std::move(done)]() mutable {
        if (self)
            self->prepareForms(std::move(done));
    });
}

namespace {

// Every this many batches the heap's free pages go back to the system: the passages' texts let go
// so far, freed on this thread but read on a worker, stay resident in that worker's heap otherwise.
constexpr qsizetype kBatchesBetweenHeapReleases = 2;

} // namespace

// The notes of one batch of the warm-up and the texts of their passages.
struct RetrievalIndex::WarmUpBatch {
    QList<QPointer<Note>> notes;
    QStringList texts;
};

void RetrievalIndex::prepareForms(std::function<void()> done)
{
    if (!m_context) {
        m_warmingUp = false;
        return;
    }
    auto batches = std::make_shared<std::vector<WarmUpBatch>>(1);
    for (Note* note : m_context->fetch<Note>([](const Note& n) { return !n.isSoftDeleted(); })) {
        if (m_entries.contains(note))
            continue;
        if (batches->back().texts.size() >= m_warmUpBatch)
            batches->emplace_back();
        WarmUpBatch& batch = batches->back();
        batch.notes.append(note);
        // Only the passages: a title's form is short work here, and one made on the worker would
        // be kept by the note's entry, scattered over the worker's heap among the passages' forms
        // and pinning a page of it each once those are freed.
        for (const Chunk* chunk : note->chunks())
            batch.texts.append(chunk->text());
    }
    formBatch(batches, 0, std::move(done));
}

void RetrievalIndex::formBatch(std::shared_ptr<std::vector<WarmUpBatch>> batches, size_t batch,
                               std::function<void()> done)
{
    // The worker sees only its own copies of the texts; the records stay on this thread.
    QStringList texts = std::move((*batches)[batch].texts);
    QPointer<RetrievalIndex> self(this);
    QThreadPool::globalInstance()->start(
        [self, batches, batch, texts = std::move(texts), done = std::move(done)]() mutable {
            QHash<QString, QString> forms;
            forms.reserve(texts.size());
            for (const QString& text : std::as_const(texts))
                if (!forms.contains(text))
                    forms.insert(text, RetrievalText::form(text));
            texts.clear();
            // Posted to the application object: `self` is only looked at back on the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, batches, batch, forms = std::move(forms), done = std::move(done)]() mutable {
                    if (!self)
                        return;
                    self->m_preparedForms = std::move(forms);
                    self->warmSlice(batches, batch, 0, std::move(done));
                },
                Qt::QueuedConnection);
        });
}

void RetrievalIndex::warmSlice(std::shared_ptr<std::vector<WarmUpBatch>> batches, size_t batch, qsizetype from,
                               std::function<void()> done)
{
    const QList<QPointer<Note>>& notes = (*batches)[batch].notes;
    const QDeadlineTimer budget(m_turnBudget, Qt::PreciseTimer);
    qsizetype end = from;
    while (end < notes.size()) {
        const Note* note = notes.at(end++);
        if (note != nullptr && !note->isDeleted())
            entryOf(*note);
        if (budget.hasExpired())
            break;
    }
    if (end < notes.size()) {
        QPointer<RetrievalIndex> self(this);
        QMetaObject::invokeMethod(
            this, [self, batches, batch, end, done = std::move(done)]() mutable {
                if (self)
                    self->warmSlice(batches, batch, end, std::move(done));
            },
            Qt::QueuedConnection);
        return;
    }
    // Forms of texts that changed meanwhile are not needed.
    m_preparedForms.clear();
    m_preparedForms.squeeze();
    (*batches)[batch].notes.clear();
    if (batch + 1 < batches->size()) {
        if ((batch + 1) % kBatchesBetweenHeapReleases == 0)
            releaseFreeHeapPages();
        formBatch(batches, batch + 1, std::move(done));
        return;
    }
    // Texts read ahead for chunks whose entries a question had made meanwhile go too.
    if (m_context) {
        for (const Chunk* chunk : m_context->fetch<Chunk>())
            if (m_chunks.contains(chunk))
                chunk->releaseText();
    }
    m_warm = true;
    m_warmingUp = false;
    if (done)
        done();
}

void RetrievalIndex::recordInserted(Record* record)
{
    // Linking a new chunk or annotation also reports the change of its owner (recordChanged).
    if (!m_warm)
        return;
    const auto* chunk = qobject_cast<const Chunk*>(record);
    if (chunk == nullptr)
        return;
    if (m_insertedChunks.isEmpty())
        QMetaObject::invokeMethod(this, &RetrievalIndex::readInsertedChunks, Qt::QueuedConnection);
    m_insertedChunks.append(chunk);
}

void RetrievalIndex::readInsertedChunks()
{
    const QDeadlineTimer budget(m_turnBudget, Qt::PreciseTimer);
    while (!m_insertedChunks.isEmpty()) {
        const QPointer<const Chunk> chunk = m_insertedChunks.takeFirst();
        if (chunk != nullptr && !chunk->isDeleted())
            featuresOf(*chunk);
        if (budget.hasExpired())
            break;
    }
    if (m_insertedChunks.isEmpty())
        m_insertedChunks.squeeze();
    else
        QMetaObject::invokeMethod(this, &RetrievalIndex::readInsertedChunks, Qt::QueuedConnection);
}

void RetrievalIndex::recordDeleted(Record* record)
{
    // Its owners report the change of their lists (recordChanged) right after.
    m_chunks.remove(record);
    m_notes.remove(record);
    m_keywords.remove(record);
    m_entries.remove(record);
}

void RetrievalIndex::recordChanged(Record* record, const QStringList& properties)
{
    if (qobject_cast<const Note*>(record)) {
        static const QStringList shown = {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("bodyText"),
                                          QStringLiteral("tagsRaw")};
        if (std::any_of(properties.begin(), properties.end(), [](const QString& p) { return shown.contains(p); }))
            m_notes.remove(record);
        // Its chunk list, title or tags: the snapshot entry is made again (from kept parts).
        m_entries.remove(record);
    } else if (const auto* chunk = qobject_cast<const Chunk*>(record)) {
        forgetEntryOf(chunk->note());
    } else if (const auto* annotation = qobject_cast<const ChunkAnnotation*>(record)) {
        m_keywords.remove(record);
        if (annotation->chunk() != nullptr)
            forgetEntryOf(annotation->chunk()->note());
    }
}

void RetrievalIndex::changesDiscarded()
{
    // Records inserted since the last save are gone; keep only the entries of live records.
    if (!m_context)
        return;
    const auto keepLive = [](auto& entries, const auto& live) {
        QSet<const Record*> alive;
        for (const Record* record : live)
            alive.insert(record);
        for (auto it = entries.begin(); it != entries.end();)
            it = alive.contains(it.key()) ? std::next(it) : entries.erase(it);
    };
    keepLive(m_chunks, m_context->fetch<Chunk>());
    // A note's title, body or chunk list may have been put back to what was stored.
    m_notes.clear();
    m_entries.clear();
    keepLive(m_keywords, m_context->fetch<ChunkAnnotation>());
}

qsizetype RetrievalIndex::approximateBytes() const
{
    qsizetype bytes = m_vocabulary->approximateBytes();
    for (const auto& features : m_chunks) {
        // The text stays with the chunk record (the id is shared with it); the packed form is the index's own.
        bytes += static_cast<qsizetype>(sizeof(ChunkFeatures)) + 16 + features->chunkId.capacity() * 2
                 + features->form.approximateBytes() + 64;
    }
    for (const auto& entry : m_entries)
        bytes += static_cast<qsizetype>(sizeof(RetrievalSnapshot::NoteEntry)) + 64
                 + static_cast<qsizetype>(entry->chunks.capacity() * sizeof(RetrievalSnapshot::ChunkEntry));
    for (const auto& features : m_notes) {
        bytes += static_cast<qsizetype>(sizeof(NoteFeatures)) + 16 + 64 + features->titleForm.capacity() * 2
                 + features->displayTitle.capacity() * 2 + static_cast<qsizetype>(features->titleWordIds.capacity() * sizeof(int))
                 + static_cast<qsizetype>(features->titleTrigrams.capacity() * sizeof(int));
    }
    return bytes;
}

} // namespace pellora
