#pragma once

#include <QPointer>
#include <QToolButton>

namespace pellora {

class ReadAloudPlayer;

// "Listen" under one chat answer: reads the answer aloud (without citation markers and bold
// mark-up) or, while that answer is being read, "Stop" ends the reading.
class ListenButton : public QToolButton {
    Q_OBJECT

public:
    ListenButton(ReadAloudPlayer& player, const QString& answerID, const QString& answer, QWidget* parent = nullptr);

    // The answer grows while it streams in.
    void setAnswer(const QString& answer) { m_answer = answer; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyAccent();

    QPointer<ReadAloudPlayer> m_player;
    QString m_answerID;
    QString m_answer;
};

} // namespace pellora
