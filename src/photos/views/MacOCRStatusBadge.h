#pragma once

#include "store/PhotoAttachment.h"

#include <QTimer>
#include <QWidget>

namespace pellora {

// The small badge of a photo's recognition status: nothing while pending, a spinner while
// the text is read, a green text mark when it was read, an orange warning when it failed.
class MacOCRStatusBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int badgeSize = 20;

    explicit MacOCRStatusBadge(QWidget* parent = nullptr);

    PhotoAttachment::OCRStatus status() const { return m_status; }
    void setStatus(PhotoAttachment::OCRStatus status);

    QSize sizeHint() const override { return QSize(badgeSize, badgeSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PhotoAttachment::OCRStatus m_status = PhotoAttachment::OCRStatus::pending;
    QTimer m_spin;
    int m_spinAngle = 0;
};

} // namespace pellora
