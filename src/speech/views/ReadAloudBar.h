#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace pellora {

class ReadAloudPlayer;

// The control strip of a note that is being read: previous paragraph, pause or resume, next
// paragraph, the speed menu and stop, all acting on the player. The note view shows it while
// its note is the one being read (ReadAloudPlayer::isReading with the note's id) and removes it
// when the reading ends; the bar itself never hides.
class ReadAloudBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double baseSide = 48;

    explicit ReadAloudBar(ReadAloudPlayer& player, QWidget* parent = nullptr);

    // The controls' side for a side scaled with the user's text size: 44 to 68 points.
    static double controlSide(double scaledSide);
    // The base side scaled with the text size; sizes the controls.
    void setScaledSide(double scaledSide);

    QToolButton* previousButton() const { return m_previous; }
    QToolButton* pauseButton() const { return m_pause; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* speedMenu() const { return m_speed; }
    QToolButton* stopButton() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applySide();

    QPointer<ReadAloudPlayer> m_player;
    double m_scaledSide = baseSide;
    QToolButton* m_previous = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_speed = nullptr;
    QToolButton* m_stop = nullptr;
};

} // namespace pellora
