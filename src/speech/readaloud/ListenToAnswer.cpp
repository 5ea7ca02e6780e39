/*
 * Strips mark-up from a chat answer and starts or stops its reading, with the answer's ID deciding
 * which.
 */
#include "speech/readaloud/ListenToAnswer.h"

#include "speech/readaloud/ReadAloudPlayer.h"

#include <QRegularExpression>

namespace pellora {

QString answerTextForReading(const QString& answer)
{
    static const QRegularExpression citation(QStringLiteral("\\[\\d+\\]"));
    static const QRegularExpression heading(QStringLiteral("^#+\\s*"), QRegularExpression::MultilineOption);
    QString text = answer;
    text.remove(citation);
    text.remove(QStringLiteral("**"));
    text.remove(QStringLiteral("__"));
    // Comes after the bold marks are gone: "**# Title**" first becomes "# Title", and only then
    // does the hash stand at the line start.
    text.remove(heading);
    return text;
}

void toggleAnswerReading(ReadAloudPlayer& player, const QString& answerID, const QString& answer)
{
    if (player.isReading(answerID)) {
        player.stop();
        return;
    }
    player.start(answerID, QStringLiteral("Chat answer"), ReadAloudPlayer::passages(QString(), answerTextForReading(answer)));
}

} // namespace pellora
