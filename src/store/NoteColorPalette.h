#pragma once

#include <QString>

#include <vector>

namespace pellora {

struct NoteColor {
    QString name;  // "Yellow"
    QString hex;   // "#fef08a": lower-case with the leading "#", as stored in Note::color
};

// The note colours in the order the pickers show them and spoken colour names are matched;
// the first is the colour of a new note. Built once.
const std::vector<NoteColor>& noteColorPalette();

} // namespace pellora
