#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <array>

class QTimer;

namespace pellora {

// Nine bars that swing while the voice note listens, each between 10 points and a height of
// its own (14 to 44), at its own pace (0.3 to 0.6 s each way), starting one after another.
// With reduced motion they stand still at 28 points. Decoration only.
class WaveformBars : public QWidget {
    Q_OBJECT

public:
    static constexpr int barCount = 9;

    explicit WaveformBars(QWidget* parent = nullptr);

    void setReduceMotion(bool reduce);
    // The height of each bar now, in points.
    double barHeight(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Bar {
        double target = 10;
        double duration = 0.45;
    };

    std::array<Bar, barCount> m_bars{};
    QElapsedTimer m_clock;
    QTimer* m_frames = nullptr;
    bool m_reduceMotion = false;
};

} // namespace pellora
