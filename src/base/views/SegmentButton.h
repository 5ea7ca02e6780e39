#pragma once

#include <QPushButton>

namespace pellora {

// One choice of a segmented picker (a row of checkable buttons in one group): the chosen one is
// drawn in the palette's selection colours as they are when painted, so it stands out in the
// light look and the dark one alike (the style's pressed shade barely differs from its raised
// one in a dark look).
class SegmentButton : public QPushButton {
public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pellora
