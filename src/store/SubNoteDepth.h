#pragma once

#include <QString>

#include <vector>

namespace pellora {

class Note;

// How deep sub-notes may nest: a top-level note is at level 0, its sub-notes at level 1, and no
// note lies below level maximumSubNoteLevel. Notes from outside (an archive) can name parents
// thousands deep; a limit keeps every walk up or down the tree short.
inline constexpr int maximumSubNoteLevel = 100;

// Moves each of `notes` that lies below the limit under its ancestor one level above the limit,
// so that it sits at the limit itself (its sub-notes below the limit move there too, beside it).
// Notes at or above the limit and notes not in `notes` keep their parents. Returns how many
// notes were moved. Linear in the notes and their ancestors; safe on a parent loop.
qsizetype limitSubNoteLevels(const std::vector<Note*>& notes);

// "3 sub-notes nested deeper than 100 levels were placed at level 100."
QString subNotesPlacedAtLimitSentence(qsizetype moved);

} // namespace pellora
