/*
 * Works out every note's level in one pass from the top and only then moves the notes that lie too
 * deep, so each decision rests on the tree as it was before the first move. A second function puts
 * the count into a sentence.
 */
#include "store/SubNoteDepth.h"

#include "store/Note.h"
#include "store/PlaceFromTheTop.h"

namespace pellora {

qsizetype limitSubNoteLevels(const std::vector<Note*>& notes)
{
    // Each note's level, and its ancestor one level above the limit (none when the note lies
    // higher up).
    struct Place {
        int level = 0;
        Note* anchor = nullptr;
    };
    const auto at = [](int level, Note* anchorAbove, Note* note) {
        // With the limit at 100, the note at level 99 becomes the anchor of everything below it:
        // notes at 101 and 102 both land at 100, side by side.
        return Place { level, level == maximumSubNoteLevel - 1 ? note : anchorAbove };
    };
    const auto places = placeFromTheTop<Place>(
        notes, [](Note* note) { return note->parentNote(); }, [&at](Note* note) { return at(0, nullptr, note); },
        [&at](const Place& above, Note* note) { return at(above.level + 1, above.anchor, note); });

    qsizetype moved = 0;
    for (Note* note : notes) {
        const Place& place = places.at(note);
        if (place.level > maximumSubNoteLevel && place.anchor != nullptr && note->setParentNote(place.anchor))
            ++moved;
    }
    return moved;
}

QString subNotesPlacedAtLimitSentence(qsizetype moved)
{
    return moved == 1
        ? QStringLiteral("1 sub-note nested deeper than %1 levels was placed at level %1.").arg(maximumSubNoteLevel)
        : QStringLiteral("%1 sub-notes nested deeper than %2 levels were placed at level %2.").arg(moved).arg(maximumSubNoteLevel);
}

} // namespace pellora
