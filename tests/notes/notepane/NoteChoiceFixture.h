/*
 * Gives sheet tests a store in memory, short ways to fill it and readable views of what a sheet
 * lists. add() and addUnder() insert notes at chosen minutes, which makes ordering by edit time
 * predictable; titles() and rowFor() then reduce notes or rows to something a test can compare.
 */
#pragma once

#include "notes/NoteChoiceRow.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

namespace pellora::test {

// An in-memory store with notes edited at known times, for the note-choosing sheets.
class NoteChoiceFixture : public ::testing::Test {
protected:
    const QDateTime start {QDate(2026, 3, 1), QTime(9, 0), Qt::UTC};

    // A top-level note last edited `minute` minutes after `start`.
    Note* add(const std::optional<QString>& title, const QString& body = {}, int minute = 0,
              const QString& color = Note::defaultColor, const QStringList& tags = {})
    {
        Note* note = context().insert(std::make_unique<Note>(body, title, color, tags));
        // Set after insertion, so the chosen time is the one that stands.
        note->setUpdatedAt(start.addSecs(60 * minute));
        return note;
    }

    Note* addUnder(Note* parent, const std::optional<QString>& title, int minute = 0)
    {
        Note* note = add(title, {}, minute);
        EXPECT_TRUE(note->setParentNote(parent));
        return note;
    }

    ModelContext& context() { return m_container->mainContext(); }

    static QStringList titles(const std::vector<Note*>& notes)
    {
        QStringList result;
        for (const Note* note : notes)
            result.append(note->displayTitle());
        return result;
    }

    static QStringList titles(const std::vector<NoteChoiceRow>& rows)
    {
        QStringList result;
        for (const NoteChoiceRow& row : rows)
            result.append(row.title);
        return result;
    }

    // Returns a copy, so the row outlives a temporary list such as the result of rows().
    static std::optional<NoteChoiceRow> rowFor(const std::vector<NoteChoiceRow>& rows, const Note* note)
    {
        for (const NoteChoiceRow& row : rows)
            if (row.kind == NoteChoiceRow::Kind::note && row.noteId == note->id())
                return row;
        return std::nullopt;
    }

private:
    // Googletest builds a new fixture for each test, so no notes carry over.
    std::shared_ptr<ModelContainer> m_container = makeMemoryContainer();
};

} // namespace pellora::test
