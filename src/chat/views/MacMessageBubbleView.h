#pragma once

#include "chat/ChatMessage.h"
#include "chat/CitationSource.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace pellora {

class ListenButton;
class MessageBubbleText;

// One message of the conversation: avatar, bubble and time; questions at the right, answers at
// the left. Bracketed source numbers in the text are links; activating one of an answer hands
// its source to citationTapped. The row keeps no state but the message it shows, and setMessage
// redraws it in place as a streaming answer grows.
class MacMessageBubbleView : public QWidget {
    Q_OBJECT

public:
    explicit MacMessageBubbleView(const ChatMessage& message, QWidget* parent = nullptr);

    const ChatMessage& message() const { return m_message; }
    void setMessage(const ChatMessage& message);

    // The bubble's text as rich text: every character escaped, markers styled and linked; a word
    // `tooWide` says is too wide for a line may break between any two of its characters.
    static QString bubbleHtml(const ChatMessage& message, const QColor& markerColor,
                              const std::function<bool(QStringView)>& tooWide = {});
    // The text with a zero-width space between the characters of each word `tooWide` names.
    static QString withBreaksInLongWords(const QString& text, const std::function<bool(QStringView)>& tooWide);
    static constexpr QChar zeroWidthSpace {u'\u200B'};
    // The widest word kept whole, narrower than the text of the narrowest bubble (beside an open
    // source, at the conversation's smallest width).
    static constexpr qreal longestWholeWord = 150;

    // Acts on an activated link of this bubble (the raw href text).
    void activateLink(const QString& rawLink);
    // The row's Copy: the message's text exactly as stored, bracketed numbers included.
    void copyMessage() const;
    // The width the conversation shows rows in: the bubble is never wider than it leaves, so a
    // conversation that narrows (a source opened beside it) narrows the bubbles with it.
    void setAvailableWidth(int width);
    // The answer's listen button; none on questions.
    ListenButton* listenButton() const { return m_listen; }

signals:
    void citationTapped(const pellora::CitationSource& source);

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitBubbleWidth();
    // The colours come from the palette: again whenever it changes (light or dark).
    void applyColours();

    ChatMessage m_message;
    MessageBubbleText* m_bubble = nullptr;
    QWidget* m_sourcesHolder = nullptr;
    QVBoxLayout* m_sourcesLayout = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_avatar = nullptr;
    ListenButton* m_listen = nullptr; // answers only
    qreal m_naturalTextWidth = 0;
    int m_availableWidth = 0; // none given: the row's own width
};

} // namespace pellora
