#pragma once

#include "base/ImageReading.h"
#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace pellora {

// A chosen image as a body attachment: scaled down to 500 wide when wider; PNG ("image.png")
// when it has alpha, else JPEG at quality 85 ("image.jpg"), TIFF ("image.tiff") when that
// encoding fails. A null image gives an attachment without a file.
TextAttachment makeImageAttachment(const QImage& image);

// Pasted image bytes (PNG or TIFF) kept unchanged as "image.png", shown no wider than 500, their
// size read from the header (nothing decoded). Nothing when the bytes are not an image or are beyond
// the bound of base/ImageReading.h; `failure` (when given) then says which.
std::optional<TextAttachment> pastedImageAttachment(const QByteArray& bytes, ImageReadFailure* failure = nullptr);

// The clean-up after a paste: an image wider than 500 is redrawn at 500 wide (decoded at that
// width, within the bound of base/ImageReading.h) and kept as TIFF ("image.tiff"). Narrower
// images and unreadable bytes are left alone. Returns whether it changed the attachment.
bool shrinkWideAttachment(TextAttachment& attachment);

// Whether the image's header says it is wider than a body shows it (shrinkWideAttachment then
// decodes it).
bool isWiderThanShown(const QByteArray& bytes);

// An image file chosen for insertion, with its orientation applied, decoded no wider than a body
// shows it (a camera photo's full-size pixels are never made); none when it is no image or beyond
// the bound of base/ImageReading.h, and `failure` (when given) then says which. Slow for a large
// file: any thread but the GUI's.
std::optional<QImage> readInsertableImage(const QString& path, ImageReadFailure* failure = nullptr);

// The image files the insert-photo dialog offers: PNG, JPEG, TIFF, and HEIC only when a decoder
// for it is installed. As a file-dialog filter ("Images (*.png *.jpg ...)").
QString insertableImageFilter();

} // namespace pellora
