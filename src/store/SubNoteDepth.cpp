#include "store/SubNoteDepth.h"

#include "store/Note.h"

#include <unordered_map>
#include <unordered_set>

namespace pellora {

qsizetype limitSubNoteLevels(const std::vector<Note*>& notes)
{
    // Each note's level, and its ancestor one level above the limit (none when the note lies
    // higher up), found once per note by walking up to the nearest note already placed.
    struct Place {
        int level = -1;
        Note* anchor = nullptr;
    };
    std::unordered_map<const Note*, Place> places;
    std::vector<Note*> path;
    std::unordered_set<const Note*> onPath;
    for (Note* note : notes) {
        path.clear();
        onPath.clear();
        Note* current = note;
        while (current != nullptr && places.count(current) == 0 && onPath.insert(current).second) {
            path.push_back(current);
            current = current->parentNote();
        }
        Place above;
        if (const auto known = places.find(current); current != nullptr && known != places.end())
            above = known->second;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            Place place { above.level + 1, above.anchor };
            if (place.level == maximumSubNoteLevel - 1)
                place.anchor = *it;
            places.emplace(*it, place);
            above = place;
        }
    }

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
