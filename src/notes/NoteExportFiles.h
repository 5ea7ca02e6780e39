#pragma once

#include "base/AtomicFile.h"
#include "richtext/document/AttributedText.h"

#include <QMarginsF>
#include <QSizeF>
#include <QString>

namespace pellora {

// The printed page of a PDF export, in points: A4 with 50 pt left and right and 56 pt top and
// bottom, no header, footer or page number.
inline constexpr QSizeF exportPageSize {595, 842};
inline constexpr QMarginsF exportPageMargins {50, 56, 50, 56};

// Writes the Markdown of the note (markdownText) as UTF-8, atomically. On failure the file at
// `path` is as it was and the result says why.
AtomicWriteResult writeMarkdownFile(const QString& path, const QString& title, const AttributedText& text);

// Prints the note (pdfAttributedText) into a PDF on the export page and writes it atomically.
AtomicWriteResult writePdfFile(const QString& path, const QString& title, const AttributedText& text);

// The PDF bytes alone; empty when the page could not be painted.
QByteArray pdfBytes(const QString& title, const AttributedText& text);

} // namespace pellora
