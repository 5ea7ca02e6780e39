/*
 * A button that starts or stops the reading of one answer and shows which of the two a click will
 * do. A click only acts on the player; the text and icon follow when the player signals a change
 * of state. The accent colours are rebuilt when the palette changes.
 */
#include "speech/views/ListenButton.h"

#include "base/views/SymbolIcon.h"
#include "speech/readaloud/ListenToAnswer.h"
#include "speech/readaloud/ReadAloudPlayer.h"

#include <QApplication>
#include <QEvent>

namespace pellora {

ListenButton::ListenButton(ReadAloudPlayer& player, const QString& answerID, const QString& answer, QWidget* parent)
    : QToolButton(parent)
    , m_player(&player)
    , m_answerID(answerID)
    , m_answer(answer)
{
    setObjectName(QStringLiteral("listenButton"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMinimumHeight(32);
    applyAccent();
    // The answer is taken at the time of the click, so text set since construction is included.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_player)
            toggleAnswerReading(*m_player, m_answerID, m_answer);
    });
    connect(&player, &ReadAloudPlayer::stateChanged, this, &ListenButton::refresh);
    refresh();
}

void ListenButton::applyAccent()
{
    // Taken from the application's palette rather than the widget's own, which the style sheet
    // below changes.
    const QColor accent = QApplication::palette(this).color(QPalette::Highlight);
    const QString sheet = QStringLiteral("QToolButton#listenButton { background: rgba(%1,%2,%3,0.12); color: %4;"
                                         " border-radius: 16px; padding: 6px 10px; font-weight: 500; }")
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue())
                              .arg(accent.name());
    // The sheet's colour is itself a change of palette: set again only when the accent changed.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void ListenButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyAccent();
}

void ListenButton::refresh()
{
    // A paused reading still counts, so the button then shows "Stop". Other answers' buttons get
    // the same signal and stay on "Listen", as their identifiers differ.
    const bool reading = m_player && m_player->isReading(m_answerID);
    setText(reading ? QStringLiteral("Stop") : QStringLiteral("Listen"));
    setIcon(symbolIcon(reading ? QStringLiteral("stop.fill") : QStringLiteral("speaker.wave.2"), this));
    setAccessibleName(reading ? QStringLiteral("Stop reading this answer") : QStringLiteral("Listen to this answer"));
}

} // namespace pellora
