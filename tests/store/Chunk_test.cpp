/*
 * Checks a passage record and its annotations against an in-memory store: the values a new one
 * starts with, how raw kind text is read, how keywords are decoded, and what a deletion takes
 * along. The fixture inserts one note, and its helpers hang passages on that note and annotations
 * on a passage. Insertion hands each record to the context, so the tests work with plain pointers
 * and read the links back from both ends.
 */
#include "store/Chunk.h"

#include "store/ChunkAnnotation.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

class ChunkTest : public test::MemoryStoreTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only leaves that function, so without this wrapper
        // the next line would go on to use a context that may not be ready.
        ASSERT_NO_FATAL_FAILURE(MemoryStoreTest::SetUp());
        note = context().insert(std::make_unique<Note>(QStringLiteral("body")));
    }
    // Each call adds another passage to the shared note, all with index 0 and the span 0 to 4,
    // which fits the four letters of "text".
    Chunk* newChunk() { return context().insert(std::make_unique<Chunk>(0, QStringLiteral("text"), 0, 4, note)); }
    ChunkAnnotation* annotate(Chunk* chunk, const QString& kindRaw, const QString& json)
    {
        auto* annotation = context().insert(std::make_unique<ChunkAnnotation>());
        annotation->setKindRaw(kindRaw);
        annotation->setJsonData(json);
        // Checked without stopping, as a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(annotation->setChunk(chunk));
        return annotation;
    }

    Note* note = nullptr;
};

TEST_F(ChunkTest, InitialiserTakesItsValuesAndAFreshIdentity)
{
    // The two clock readings bracket the insertions, so the creation time can be checked without
    // knowing it exactly.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, note));
    Chunk* chunk = context().insert(std::make_unique<Chunk>(2, QStringLiteral("passage"), 10, 17, note, photo));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(chunk->chunkIndex(), 2);
    EXPECT_EQ(chunk->text(), QStringLiteral("passage"));
    EXPECT_EQ(chunk->startChar(), 10);
    EXPECT_EQ(chunk->endChar(), 17);
    EXPECT_EQ(chunk->note(), note);
    EXPECT_EQ(chunk->photoAttachment(), photo);
    EXPECT_EQ(note->chunks(), std::vector<Chunk*> { chunk });
    EXPECT_EQ(photo->chunks(), std::vector<Chunk*> { chunk });
    EXPECT_TRUE(chunk->annotations().empty());
    EXPECT_LE(before, chunk->createdAt());
    EXPECT_LE(chunk->createdAt(), after);
    EXPECT_EQ(chunk->id().size(), 36);
    // This adds a second passage to the note, so it has to come after the check that the note
    // holds just one.
    EXPECT_NE(chunk->id(), newChunk()->id());
}

TEST_F(ChunkTest, AnnotationDefaults)
{
    // Never inserted, so these values come from construction alone.
    const ChunkAnnotation annotation;
    EXPECT_EQ(annotation.kindRaw(), QStringLiteral("KEYWORDS"));
    EXPECT_EQ(annotation.jsonData(), QStringLiteral("{}"));
    EXPECT_EQ(annotation.chunk(), nullptr);
    EXPECT_EQ(annotation.id().size(), 36);
}

TEST_F(ChunkTest, KindReadsExactRawValuesAndTreatsTheRestAsKeywords)
{
    struct Case {
        const char* raw;
        AnnotationKind kind;
    };
    // Matching is case-sensitive: "summary" reads as keywords, not as a summary, and so do empty
    // and unknown text.
    const Case cases[] = {
        { "KEYWORDS", AnnotationKind::keywords }, { "ENTITIES", AnnotationKind::entities }, { "SUMMARY", AnnotationKind::summary },
        { "keywords", AnnotationKind::keywords }, { "summary", AnnotationKind::keywords },  { "Entities", AnnotationKind::keywords },
        { "", AnnotationKind::keywords },         { "OTHER", AnnotationKind::keywords },
    };
    for (const auto& c : cases) {
        // A new passage for each case keeps an earlier case's annotation from answering the
        // lookups.
        Chunk* chunk = newChunk();
        ChunkAnnotation* annotation = annotate(chunk, QString::fromLatin1(c.raw), QStringLiteral("[]"));
        EXPECT_EQ(annotation->kind(), c.kind) << c.raw;
        // The lookup goes by the kind as read, not by the raw text: "Entities" is found under
        // keywords and gives null under entities.
        EXPECT_EQ(chunk->annotation(c.kind), annotation) << c.raw;
        for (const auto other : { AnnotationKind::keywords, AnnotationKind::entities, AnnotationKind::summary })
            if (other != c.kind) {
                EXPECT_EQ(chunk->annotation(other), nullptr) << c.raw;
            }
    }
}

TEST_F(ChunkTest, KeywordsDecodeTheFirstKeywordsPayload)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> annotations; // kindRaw, payload
        QStringList expected;
    };
    // One element that is not a string empties the whole result: ["alpha",1,"beta"] gives no
    // keywords, not two. Empty and repeated strings are kept in order. The first annotation read
    // as keywords decides alone, so "{}" followed by ["second"] still gives nothing.
    const Case cases[] = {
        { "none", {}, {} },
        { "defaultPayload", { { "KEYWORDS", "{}" } }, {} },
        { "strings", { { "KEYWORDS", R"(["alpha","","alpha","beta"])" } },
          { QStringLiteral("alpha"), QString(), QStringLiteral("alpha"), QStringLiteral("beta") } },
        { "numberAmongStrings", { { "KEYWORDS", R"(["alpha",1,"beta"])" } }, {} },
        { "malformed", { { "KEYWORDS", R"(["alpha")" } }, {} },
        { "otherKindsIgnored", { { "SUMMARY", R"(["no"])" }, { "ENTITIES", R"(["no"])" }, { "KEYWORDS", R"(["yes"])" } },
          { QStringLiteral("yes") } },
        { "lowerCaseCountsAsKeywords", { { "keywords", R"(["lower"])" } }, { QStringLiteral("lower") } },
        { "firstWinsEvenWhenUndecodable", { { "KEYWORDS", "{}" }, { "KEYWORDS", R"(["second"])" } }, {} },
        { "firstWinsOverLaterValid", { { "", R"(["first"])" }, { "KEYWORDS", R"(["second"])" } }, { QStringLiteral("first") } },
    };
    for (const auto& c : cases) {
        // The payloads are attached in the order listed, which is what the cases about the first
        // one rely on.
        Chunk* chunk = newChunk();
        for (const auto& [kind, payload] : c.annotations)
            annotate(chunk, QString::fromLatin1(kind), QString::fromUtf8(payload));
        EXPECT_EQ(chunk->keywords(), c.expected) << c.name;
    }
}

TEST_F(ChunkTest, DeletingAChunkTakesItsAnnotationsAndLeavesItsNote)
{
    Chunk* chunk = newChunk();
    // A second passage shows that the note's list loses the deleted one and keeps the rest.
    Chunk* other = newChunk();
    ChunkAnnotation* annotation = annotate(chunk, QStringLiteral("KEYWORDS"), QStringLiteral("[]"));
    context().deleteRecord(chunk);
    // The annotation is marked deleted along with its passage, before any save.
    EXPECT_TRUE(annotation->isDeleted());
    EXPECT_EQ(note->chunks(), std::vector<Chunk*> { other });
    EXPECT_FALSE(note->isDeleted());
    ASSERT_TRUE(context().save());
    // Only one annotation was made, so a count of zero after the save means none outlived its
    // passage.
    EXPECT_EQ(context().fetchCount<ChunkAnnotation>(), 0);
}

} // namespace
} // namespace pellora
