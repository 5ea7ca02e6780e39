#pragma once

#include "photos/TextRecognizer.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace pellora {

// The Tesseract side of text recognition. This header names no Tesseract type; the module
// modules/TesseractTextRecognizer.cpp is the one file of the application that includes
// Tesseract's headers.

// Tesseract's language names for language tags ("en-US" -> "eng"), joined with "+", in the
// given order without repeats. Tags it has no name for are left out; none known gives "eng".
QString tesseractLanguages(const QStringList& languageTags);

// The real recogniser: Tesseract with its installed language data (TESSDATA_PREFIX, when set,
// says where). Accurate is the LSTM line recogniser; page layout is found automatically. Each
// text line Tesseract finds is one observation, its confidence Tesseract's divided by 100.
// Engines are loaded on first use and kept for the next recognition with the same settings;
// each is used by one thread at a time. Tesseract's module (photos/TextRecognizerModule.h) is
// opened on the first recognition; without it every recognition fails with a sentence saying so.
std::shared_ptr<TextRecognizer> makeTesseractTextRecognizer();
// The same, with the module looked for in these folders only.
std::shared_ptr<TextRecognizer> makeTesseractTextRecognizer(const QStringList& moduleFolders);

} // namespace pellora
