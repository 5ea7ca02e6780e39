#pragma once

#include <QImage>

#include <optional>

class QWidget;

namespace pellora {

// Asks for one image file to insert into a note ("Choose an image to insert into the note",
// button "Insert"). Nothing when the user cancels or the file cannot be read as an image.
std::optional<QImage> chooseImageForInsertion(QWidget* parent);

} // namespace pellora
