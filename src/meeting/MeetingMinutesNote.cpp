/*
 * Turns a finished transcript into a styled minutes note. The entries are sorted and merged into
 * speaker turns, minutesBody lays these out under a header line, and makeMeetingNote wraps the
 * result with title, tag and dates. The text functions only read the transcript and build new
 * values; the note text size is read once, in makeMeetingNote, and passed down.
 */
#include "meeting/MeetingMinutesNote.h"

#include "richtext/NoteTextSize.h"
#include "store/Note.h"
#include "store/NoteType.h"
#include "store/body/NoteRichText.h"

#include <QLocale>

#include <algorithm>

namespace pellora {

namespace {

constexpr double kMergeGapSeconds = 4.0;
// An entry's end is estimated from the length of its text at this rate: 60 characters count as 4
// s.
constexpr double kCharactersPerSecond = 15.0;
constexpr double kSmallSystemFontSize = 11.0;

TextAttributes bodyStyle(double size)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(size);
    attributes.colorRole = ColorRole::label;
    return attributes;
}

TextAttributes speakerStyle(double size)
{
    TextAttributes attributes = bodyStyle(size);
    attributes.font = TextFont::system(size, true);
    return attributes;
}

// The secondary label colour: mid grey, readable on light and dark backgrounds alike.
TextAttributes metaStyle()
{
    TextAttributes attributes;
    attributes.font = TextFont::system(kSmallSystemFontSize);
    attributes.colorRole = ColorRole::custom;
    attributes.color = QColor(0x80, 0x80, 0x80);
    return attributes;
}

} // namespace

QList<TranscriptEntry> mergedEntries(const MeetingTranscript& transcript, double maximumGap)
{
    QList<TranscriptEntry> sorted = transcript.entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TranscriptEntry& a, const TranscriptEntry& b) { return a.time < b.time; });
    QList<TranscriptEntry> turns;
    // Never compared as it stands: the first entry finds no turn to join and then sets the real
    // value.
    double lastEnd = -1;
    for (const TranscriptEntry& entry : sorted) {
        // With a gap of 4 s, an entry at 10 s with 30 characters ends at 12 s; the same speaker at
        // 15.5 s joins the turn, at 16.5 s starts a new one. Overlapping entries give a negative
        // gap and join as well.
        if (!turns.isEmpty() && turns.last().speaker == entry.speaker && entry.time - lastEnd <= maximumGap)
            turns.last().text += QLatin1Char(' ') + entry.text;
        else
            turns.append(entry);
        // Updated for joined entries too, so a long turn is measured from its latest entry and not
        // from its start.
        lastEnd = entry.time + double(entry.text.size()) / kCharactersPerSecond;
    }
    return turns;
}

QString minutesDuration(double seconds)
{
    // Fractions are cut off, not rounded: 59.9 s shows as 0:00:59. Negative durations show as
    // zero.
    const long long whole = std::max(0LL, (long long)seconds);
    // Only minutes and seconds are padded: 3725 s gives 1, then 125 / 60 = 2, then 5, written
    // "1:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString minutesHeader(const MeetingTranscript& transcript)
{
    // The default locale supplies the month name and the short time format, while the order of the
    // date parts is fixed by the pattern.
    const QLocale locale;
    QString header = QStringLiteral("%1 at %2 \u00B7 %3")
                         .arg(locale.toString(transcript.startedAt.date(), QStringLiteral("MMMM d, yyyy")),
                              locale.toString(transcript.startedAt.time(), QLocale::ShortFormat),
                              minutesDuration(transcript.duration));
    if (transcript.sourceFileName)
        header += QStringLiteral(" \u00B7 transcribed from ") + *transcript.sourceFileName;
    return header;
}

AttributedText minutesBody(const MeetingTranscript& transcript, double noteTextSize)
{
    const TextAttributes body = bodyStyle(noteTextSize);
    const TextAttributes speaker = speakerStyle(noteTextSize);
    const TextAttributes meta = metaStyle();
    AttributedText text;
    text.append(minutesHeader(transcript) + QStringLiteral("\n\n"), meta);
    const QList<TranscriptEntry> turns = mergedEntries(transcript, kMergeGapSeconds);
    if (turns.isEmpty()) {
        text.append(QStringLiteral("No speech was recognised."), body);
        return text;
    }
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const TranscriptEntry& turn = turns[i];
        text.append(turn.formatTimestamp() + QStringLiteral("  "), meta);
        text.append(rawValue(turn.speaker) + QStringLiteral(": "), speaker);
        text.append(turn.text, body);
        // The separator goes between turns only, so the body does not end in empty lines.
        if (i + 1 < turns.size())
            text.append(QStringLiteral("\n\n"), body);
    }
    return text;
}

std::unique_ptr<Note> makeMeetingNote(const MeetingTranscript& transcript, const QDateTime& now)
{
    auto note = std::make_unique<Note>(QString(), transcript.title, Note::defaultColor,
                                       QStringList{QStringLiteral("meeting")}, false, false, NoteType::minutes);
    const AttributedText body = minutesBody(transcript, currentNoteTextSize());
    // Plain styled text always encodes; should it not, the note still carries the words.
    if (storeAttributedText(*note, body))
        note->setBodyText(body.string());
    note->setUpdatedAt(now);
    note->setCreatedAt(transcript.startedAt);
    return note;
}

} // namespace pellora
