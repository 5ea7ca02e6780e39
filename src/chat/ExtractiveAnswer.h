#pragma once

#include "chat/CitationSource.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pellora {

// The 73 lower-case words a question is made of without saying what it is about.
const QStringList& extractiveStopWords();

// The words of a question that say what it is about: lower-cased pieces between non-alphanumeric
// characters, longer than one character and not stop words, in order, repeats kept.
QStringList questionKeywords(const QString& question);

// An answer given without a language model: the snippet of the source holding most of the
// question's keywords, citing that source alone.
struct ExtractiveAnswer {
    QString text;
    QList<CitationSource> citedSources; // empty, or the one source quoted

    // Picks among the numbered sources of a question (in their order); equal scores go to the
    // earlier source.
    static ExtractiveAnswer make(const QString& question, const QList<CitationSource>& sources);
};

} // namespace pellora
