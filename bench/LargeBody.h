/*
 * Builds two synthetic note bodies in memory, one heavy in formatting and one heavy in pictures.
 * Both grow an AttributedText by appending runs in reading order, each with its own attributes,
 * and a picture is a single placeholder character whose attributes hold the encoded bytes and
 * display bounds. In the mixed body the paragraph's number alone picks its kind, so the layout
 * repeats from run to run. The photo body encodes one picture and attaches it again and again.
 */
#pragma once

// The large note body several benchmarks work on.
#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/document/AttributedText.h"
#include "support/ImageBytes.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <random>

namespace pellora::bench {

// Base attributes for the mixed body's runs; callers change a copy to add a checkbox, an indent or
// a link.
inline TextAttributes body(double size = 15, bool bold = false, bool italic = false)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(size, bold, italic);
    attributes.colorRole = ColorRole::label;
    return attributes;
}

// About 5 MB: 2,000 paragraphs of mixed formatting (headings, bold and italic words, note links,
// bullets, numbers, checkboxes, emoji) and 20 images of 200 KB each; fixed seed.
inline AttributedText largeBody()
{
    // Only the image bytes draw from this generator; the visible text depends on the paragraph
    // number.
    std::mt19937 random(42);
    AttributedText text;
    const QString words = QStringLiteral(
        "The quarterly review covers shipping, the new warehouse layout and a caf\u00E9 budget \U0001F4E6; "
        "numbers are rounded and the open questions are listed at the end of each section. ");
    for (int paragraph = 0; paragraph < 2000; ++paragraph) {
        if (paragraph % 100 == 50) {
            // An image of about 200 KB, its bytes as incompressible as a real photo's.
            QByteArray bytes(200 * 1024, Qt::Uninitialized);
            // Overwrites every byte of the uninitialised array, keeping the low 8 bits of each
            // draw.
            for (char& byte : bytes)
                byte = char(random());
            TextAttributes picture;
            picture.font = TextFont::system(15);
            // File names alternate: paragraph 50 gets the PNG name, 150 the JPEG one, ten of each
            // in all.
            picture.attachment = TextAttachment{paragraph % 200 == 50 ? pngImageFileName() : jpegImageFileName(), bytes,
                                                500, 375};
            text.append(QString(QChar(kAttachmentCharacter)), picture);
            text.append(QStringLiteral("\n"), body());
            continue;
        }
        if (paragraph % 40 == 0) {
            text.append(QStringLiteral("Section %1\n").arg(paragraph / 40 + 1), body(22, true));
            continue;
        }
        if (paragraph % 40 == 20) {
            text.append(QStringLiteral("Details %1\n").arg(paragraph), body(18, true));
            continue;
        }
        // Headings and images have already left the loop pass. Remainders 0 and 4 get no marker.
        switch (paragraph % 5) {
        case 1: text.append(bulletMarker(), body()); break;
        // Numbers cycle through 1 to 9 by paragraph and do not count up as a list: paragraph 7
        // gives "8. ", paragraph 12 gives "4. ".
        case 2: text.append(QString::number(paragraph % 9 + 1) + QStringLiteral(". "), body()); break;
        case 3: {
            TextAttributes box = body();
            box.checkboxID = newCheckboxID();
            box.checkboxState = paragraph % 2 == 0;
            text.append(QString(QChar(paragraph % 2 == 0 ? kDoneCheckboxCharacter : kOpenCheckboxCharacter)), box);
            text.append(QStringLiteral(" "), body());
            break;
        }
        default: break;
        }
        TextAttributes indented = body();
        if (paragraph % 7 == 0)
            indented.paragraph = ParagraphStyle{24, 24, {}};
        text.append(words, indented);
        text.append(QStringLiteral("important"), body(15, true));
        text.append(QStringLiteral(" and "), indented);
        text.append(QStringLiteral("emphasised"), body(15, false, true));
        text.append(QStringLiteral(" "), indented);
        // Multiples of 20 became headings and those ending in 50 images, so links land on numbers
        // ending in 10, 30, 70 or 90: 80 in all.
        if (paragraph % 10 == 0) {
            TextAttributes link = body();
            // Zero-padding to 12 digits makes each target distinct: paragraph 70 ends in
            // 000000000070.
            link.link = QStringLiteral("pellora://note/8A1F0C3E-2B4D-4E5F-9A6B-%1").arg(paragraph, 12, 10, QChar(u'0'));
            link.colorRole = ColorRole::link;
            text.append(QStringLiteral("related note"), link);
        }
        text.append(words, indented);
        text.append(QStringLiteral("\n"), indented);
    }
    return text;
}

// Sixteen photos of `photoPixels` squared (one gradient as JPEG), with the bounds `bounds`: 500 as
// the editor inserts them, or their pixel size as another writer may have stored them.
inline AttributedText photosBody(double bounds, int photoPixels = 5000)
{
    // Encoded once, ahead of the loop, as drawing and compressing 25 million pixels per photo
    // would dominate the set-up.
    const QByteArray bytes = [photoPixels] {
        QImage image(photoPixels, photoPixels, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, photoPixels, photoPixels);
        gradient.setColorAt(0, QColor(20, 90, 160));
        gradient.setColorAt(1, QColor(230, 180, 60));
        painter.fillRect(image.rect(), gradient);
        // Painting must be finished before the image is read for encoding.
        painter.end();
        return test::encodedImage(image, "JPEG", 85);
    }();
    AttributedText text;
    for (int i = 0; i < 16; ++i) {
        text.append(QStringLiteral("Photo %1 of the site visit.\n").arg(i + 1), TextAttributes());
        TextAttributes photo;
        photo.attachment = TextAttachment{QStringLiteral("image.jpg"), bytes, bounds, bounds};
        text.append(QString(QChar(0xFFFC)), photo);
        text.append(QStringLiteral("\n"), TextAttributes());
    }
    return text;
}

} // namespace pellora::bench
