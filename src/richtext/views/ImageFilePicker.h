#pragma once

#include <QImage>

#include <functional>

class QFileDialog;
class QWidget;

namespace pellora {

// Asks for one image file to insert into a note ("Choose an image to insert into the note",
// button "Insert"), window-modal over `parent`'s window and closed with `parent`. `chosen` runs
// with the image (read on a worker, no wider than a body shows it) once the user picks one that
// reads as an image, only while `parent` exists; nothing when the user cancels. A file that is no
// image or beyond the image bound gets a message saying so, in the words a refused photo import
// uses. Returns the open dialog.
QFileDialog* chooseImageForInsertion(QWidget* parent, std::function<void(const QImage& image)> chosen);

} // namespace pellora
