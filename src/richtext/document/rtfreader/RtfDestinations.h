#pragma once

// The tables and other destinations the RTF reader fills beside the body text.

#include <QString>

#include <cstddef>

namespace pellora::rtfreader {

struct FontEntry {
    QString name;
    int codePage = 0; // 0: the document's
};

struct ListLevelDef {
    QString marker;     // from \levelmarker
    QString textMarker; // from \leveltext, for writers that give no \levelmarker
    int numberFormat = 23;
    int startAt = 1;
};

// The text system's marker of a list level's number format (\levelnfc), "{disc}" for a bullet.
QString markerForNumberFormat(int numberFormat);

// The marker format of a list level from its \leveltext: a length unit, then the drawn text in which
// the units 0–8 stand for the numbers of those levels. A bullet level's own character stays
// literal unless it is one the text system names; a numbered level keeps what surrounds its
// number ("{decimal})"), a plain full stop being the text system's own form.
QString markerFromLevelText(const QString& levelText, int numberFormat, size_t level);

} // namespace pellora::rtfreader
