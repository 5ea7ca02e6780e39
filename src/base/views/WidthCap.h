#pragma once

#include <QLayout>

namespace pellora {

// Holds one widget and never offers it more than `maxWidth`, so a column of text stays readable
// in a wide window. Only the first item counts; it sits at the leading edge, or in the middle
// once setCentered(true).
class WidthCap : public QLayout {
public:
    explicit WidthCap(double maxWidth, QWidget* parent = nullptr);
    ~WidthCap() override;

    double maxWidth() const { return m_maxWidth; }
    void setCentered(bool centered) { m_centered = centered; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int cappedWidth(int proposed) const;

    QLayoutItem* m_item = nullptr;
    QList<QLayoutItem*> m_ignored; // items after the first: kept so they are deleted, never placed
    double m_maxWidth;
    bool m_centered = false;
};

} // namespace pellora
