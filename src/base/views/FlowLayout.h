#pragma once

#include "base/FlowArrangement.h"

#include <QLayout>
#include <QList>

namespace pellora {

// Lays its widgets out in rows that wrap, `spacing` apart across and down, rows starting at the
// leading edge and items top-aligned (tag chips, colour swatches).
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    double flowSpacing() const { return m_spacing; }

    // The arrangement of this layout's items within a row width (0: every item on its own row).
    FlowArrangement arrange(double maxRowWidth) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
    double m_spacing;
};

} // namespace pellora
