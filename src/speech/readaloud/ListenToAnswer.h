#pragma once

#include <QString>

namespace pellora {

class ReadAloudPlayer;

// A chat answer as it is read aloud: citation markers ("[1]") and bold mark-up ("**", "__")
// removed, and the hashes of headings at the start of a line with the white space after them.
// Single asterisks and underscores stay.
QString answerTextForReading(const QString& answer);

// The listen button of one answer: stops the reading when this answer is being read; otherwise
// reads the cleaned answer (titled "Chat answer"), which stops whatever else was being read.
void toggleAnswerReading(ReadAloudPlayer& player, const QString& answerID, const QString& answer);

} // namespace pellora
