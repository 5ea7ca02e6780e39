/*
 * Lays out the palette as a grid of checkable circles and keeps their checked state in step with
 * the model. A press writes the swatch's hex to the model, and the model's colorChanged signal
 * runs refresh over the swatches, so the selection shown comes from the model.
 */
#include "notes/views/NewNoteColorSwatches.h"

#include "base/Color.h"
#include "notes/NewNoteSheetModel.h"
#include "notes/views/SwatchPress.h"
#include "store/NoteColorPalette.h"

#include <QGridLayout>
#include <QPainter>
#include <QSignalBlocker>

namespace pellora {

namespace {
constexpr int columns = 5;
const QColor fallbackYellow(255, 204, 0);
} // namespace

NewNoteSwatch::NewNoteSwatch(const QString& name, const QString& hex, QWidget* parent)
    : QAbstractButton(parent)
    , m_hex(hex)
{
    setCheckable(true);
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void NewNoteSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 2, 32, 32);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::fromHex(m_hex).value_or(fallbackYellow));
    painter.drawEllipse(circle);
    // Focus without selection draws the same ring at 35 % opacity, which keeps the keyboard
    // position distinct from the choice.
    if (isChecked() || hasFocus()) {
        QColor ring = palette().color(QPalette::WindowText);
        if (!isChecked())
            ring.setAlphaF(0.35f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen straddles its path, so pulling the ellipse in by 1 puts the ring's outer
        // edge on the circle's own edge, from 2 to 34 in the 36-wide widget.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

NewNoteColorSwatches::NewNoteColorSwatches(NewNoteSheetModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const NoteColor& color : noteColorPalette()) {
        auto* swatch = new NewNoteSwatch(color.name, color.hex, this);
        chooseWhenPressed(*swatch, this, [this, hex = color.hex] { m_model.setSelectedColor(hex); });
        // Fills row by row: with 5 columns, index 7 lands in row 1, column 2.
        grid->addWidget(swatch, index / columns, index % columns, Qt::AlignCenter);
        m_swatches << swatch;
        ++index;
    }
    connect(&m_model, &NewNoteSheetModel::colorChanged, this, &NewNoteColorSwatches::refresh);
    refresh();
}

void NewNoteColorSwatches::refresh()
{
    // Selected exactly when the hex strings are equal, as stored.
    for (NewNoteSwatch* swatch : m_swatches) {
        // Keeps setChecked from emitting toggled while the model's colour is merely being shown.
        const QSignalBlocker quiet(swatch);
        swatch->setChecked(swatch->hex() == m_model.selectedColor());
        swatch->update();
    }
}

} // namespace pellora
