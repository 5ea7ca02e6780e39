/*
 * Puts together the texts of a note's list row and picks its photo. accessibilityText() is built
 * from the same functions that give the single texts, so what is read aloud and what those
 * functions return stay in step. The current time and the calendar come from the caller, which
 * makes the date text repeatable for given arguments.
 */
#include "notes/NoteRowContent.h"

#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/notelist/NoteRowText.h"

namespace pellora::NoteRowContent {

QString title(const Note& note)
{
    const QString title = note.displayTitle();
    return title.isEmpty() ? QStringLiteral("New Note") : title;
}

QString secondLine(const Note& note, const QString& searchText)
{
    // A search that yields no snippet falls through to the preview, so the line does not go empty
    // just because a filter is set.
    if (!searchText.isEmpty())
        if (auto snippet = NoteRowText::searchSnippet(note, searchText, snippetRadius))
            return *snippet;
    return NoteRowText::compactPreviewText(note.preview());
}

QString rowMetadataLine(const Note& note, const NoteRowInputs& inputs, const QDateTime& now,
                        const DayCalendar& calendar)
{
    QStringList parts;
    parts << NoteRowText::rowDateText(inputs.showsCreatedDate ? note.createdAt() : note.updatedAt(), now, calendar);
    // The pair holds the done items first and the total second. A note without counts gets no part
    // at all.
    if (const auto counts = note.checklistCounts())
        parts << QStringLiteral("%1 of %2 done").arg(counts->first).arg(counts->second);
    if (inputs.childCount > 0)
        parts << QStringLiteral("%1 sub-note%2").arg(inputs.childCount).arg(inputs.childCount == 1 ? "" : "s");
    if (note.noteTypeRaw() == QLatin1String("minutes"))
        parts << QStringLiteral("Minutes");
    const QStringList tags = note.tags();
    if (!tags.isEmpty()) {
        QStringList shown;
        // mid() gives fewer when there are fewer than three. The tags a, b, c, d become the single
        // part "#a #b #c", with spaces inside it and the wider separator around it.
        for (const QString& tag : tags.mid(0, 3))
            shown << u'#' + tag;
        parts << shown.join(u' ');
    }
    return parts.join(metadataSeparator);
}

const PhotoAttachment* thumbnailPhoto(const Note& note)
{
    const PhotoAttachment* chosen = nullptr;
    for (const PhotoAttachment* photo : note.photos())
        if (chosen == nullptr || photo->sortOrder() < chosen->sortOrder())
            chosen = photo;
    return chosen;
}

QString thumbnailLabel(int photoCount)
{
    return QStringLiteral("Has %1 photo%2").arg(photoCount).arg(photoCount == 1 ? "" : "s");
}

QString accessibilityText(const Note& note, const NoteRowInputs& inputs, const QDateTime& now,
                          const DayCalendar& calendar, bool showsThumbnail)
{
    QStringList parts;
    if (note.pinned())
        parts << QStringLiteral("Pinned");
    if (note.starred())
        parts << QStringLiteral("Starred");
    parts << title(note);
    // An empty line is left out, as joining it would put two commas in a row.
    if (const QString second = secondLine(note, inputs.searchText); !second.isEmpty())
        parts << second;
    parts << rowMetadataLine(note, inputs, now, calendar);
    // The caller decides whether there is a thumbnail; the photo count is not tested here.
    if (showsThumbnail)
        parts << thumbnailLabel(note.photoCount());
    return parts.join(QStringLiteral(", "));
}

} // namespace pellora::NoteRowContent
