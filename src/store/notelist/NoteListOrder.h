#pragma once

#include "store/notelist/DayBoundaries.h"
#include "store/notelist/DayCalendar.h"
#include "store/notelist/NoteGrouping.h"
#include "store/notelist/NoteSection.h"
#include "store/notelist/NoteSortOrder.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace pellora {

class Note;

// The same notes in the given order (a stable sort: equal keys keep their order).
std::vector<Note*> sortNotes(const std::vector<Note*>& notes, NoteSortOrder order);

// The sections of an already sorted list, in display order: pinned notes first, then by tag or
// by date (one "A to Z" section in title order). The clock and calendar serve the date sections.
std::vector<NoteSection> noteSections(const std::vector<Note*>& notes, NoteGrouping grouping, NoteSortOrder order,
                                      const QDateTime& now = QDateTime::currentDateTime(),
                                      const DayCalendar& calendar = DayCalendar::current());

// Pinned, then one section per first tag (by the user's locale), then "No Tag".
std::vector<NoteSection> tagSections(const std::vector<Note*>& notes);

// Pinned, then Today, Yesterday, Previous 7 Days, Previous 30 Days, the months of this year and
// the earlier years, by createdAt when `byCreationDate` is set, else by updatedAt.
std::vector<NoteSection> dateSections(const std::vector<Note*>& notes, bool byCreationDate, const QDateTime& now,
                                      const DayCalendar& calendar);

// The (section id, section title) of a date seen at the boundaries' now.
std::pair<QString, QString> dateBucket(const QDateTime& date, const DayBoundaries& days);

} // namespace pellora
