/*
 * Lays out one chat message as a row: avatar, text bubble, sources control, time and, for an
 * answer, a listen button. What depends on the message's text is redrawn in refresh, reached from
 * setMessage when the message changes and from applyColours when the colours do. The bubble's
 * width is worked out apart from that, in fitBubbleWidth, from the text's natural width and the
 * room the list reports through setAvailableWidth. A tapped marker or source leaves the row as the
 * citationTapped signal, and the row itself opens nothing.
 */
#include "chat/views/MacMessageBubbleView.h"

#include "chat/views/MessageBubbleText.h"

#include "base/LiteralText.h"
#include "base/views/MenuToolButton.h"
#include "base/views/SymbolIcon.h"
#include "chat/CitationText.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "speech/views/ListenButton.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pellora {
namespace {

// fitBubbleWidth subtracts both of these to find the room for the bubble, so they must stay in
// step with the constructor's layout.
constexpr int avatarSize = 32;
constexpr int awaySideMinimum = 100;

// The theme's person or assistant symbol when it has one; else a drawn one (a head and
// shoulders for the user, a sparkle for the assistant), so the row never shows a stray icon.
QPixmap avatarPixmap(const QString& symbol, bool assistant, const QWidget* widget)
{
    // Where no icon theme is in use, as is usual on macOS, this icon is null and the drawing below
    // is used.
    const QIcon themed = QIcon::fromTheme(assistant ? QStringLiteral("applications-science") : QStringLiteral("user-identity"));
    if (!themed.isNull())
        return themed.pixmap(22, 22);
    Q_UNUSED(symbol);
    const qreal ratio = widget->devicePixelRatioF();
    // Sized in device pixels: 32 at a ratio of 2 makes 64. With the ratio set before painting
    // starts, the drawing below still works in units of 32.
    QPixmap pixmap(QSize(avatarSize, avatarSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled; the corners around the circle must be
    // clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = widget->palette().color(QPalette::Highlight);
    if (assistant) {
        QColor background = accent;
        background.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawEllipse(QRectF(0, 0, avatarSize, avatarSize));
        painter.setBrush(accent);
        // Four points 9 from the centre at (16, 16), joined by curves whose control points lie
        // only 2.5 off it, which draws the sides inwards. The first runs from (16, 7) to (25, 16)
        // by way of (18.5, 13.5).
        QPainterPath sparkle;
        const QPointF c(avatarSize / 2.0, avatarSize / 2.0);
        const qreal r = 9, w = 2.5;
        sparkle.moveTo(c.x(), c.y() - r);
        sparkle.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
        sparkle.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
        sparkle.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
        sparkle.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
        painter.drawPath(sparkle);
    } else {
        const QColor grey = widget->palette().color(QPalette::PlaceholderText);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        painter.drawEllipse(QRectF(3, 3, avatarSize - 6, avatarSize - 6));
        painter.setBrush(widget->palette().color(QPalette::Base));
        painter.drawEllipse(QRectF(avatarSize / 2.0 - 5, 8, 10, 10));
        // Angles are in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse: the
        // shoulders, from y = 19 to 26.
        painter.drawChord(QRectF(avatarSize / 2.0 - 9, 19, 18, 14), 0, 180 * 16);
    }
    return pixmap;
}

QLabel* makeAvatar(const QString& symbol, bool assistant, QWidget* parent)
{
    auto* avatar = new QLabel(parent);
    avatar->setFixedSize(avatarSize, avatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(avatarPixmap(symbol, assistant, parent));
    // Decoration only: the bubble says who wrote it.
    avatar->setAccessibleName(QString());
    avatar->setFocusPolicy(Qt::NoFocus);
    return avatar;
}

// White at 0.9 opacity gives rgba(255,255,255,0.90). The alpha is needed for the markers in a
// question; QColor's default name would drop it.
QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

} // namespace

// The message's role fixes the layout for good: questions sit at the right with the avatar last,
// answers mirror that and get a listen button. The text is not set here but by applyColours at the
// end, whose first call finds no style sheet yet and so runs refresh.
MacMessageBubbleView::MacMessageBubbleView(const ChatMessage& message, QWidget* parent)
    : QWidget(parent), m_message(message)
{
    const bool fromUser = message.role == MessageRole::user;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);

    m_bubble = new MessageBubbleText(this);
    m_bubble->setObjectName(QStringLiteral("messageBubble"));
    m_bubble->setTextFormat(Qt::RichText); // built by bubbleHtml, every character escaped
    m_bubble->setWordWrap(true);
    m_bubble->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                      | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Keeps the label from opening links by itself, so that they arrive as linkActivated and
    // activateLink decides.
    m_bubble->setOpenExternalLinks(false);
    m_bubble->setFocusPolicy(Qt::StrongFocus);
    m_bubble->setContextMenuPolicy(Qt::NoContextMenu); // the row's own menu: Copy
    m_bubble->setContentsMargins(16, 12, 16, 12);
    m_bubble->setAccessibleName(fromUser ? tr("Your question") : tr("Answer"));
    connect(m_bubble, &QLabel::linkActivated, this, &MacMessageBubbleView::activateLink);
    column->addWidget(m_bubble);

    m_sourcesHolder = new QWidget(this);
    m_sourcesLayout = new QVBoxLayout(m_sourcesHolder);
    m_sourcesLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sourcesHolder, 0, fromUser ? Qt::AlignRight : Qt::AlignLeft);

    // Questions have no listen button, which is why m_listen is tested wherever it is used.
    if (!fromUser) {
        // Answers can be heard: the shared player reads one answer at a time.
        m_listen = new ListenButton(ReadAloudPlayer::shared(), QStringLiteral("chat-") + message.id, message.content, this);
        column->addWidget(m_listen, 0, Qt::AlignLeft);
    }

    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    QFont small = m_time->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_time->setFont(small);
    m_time->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_time, 0, fromUser ? Qt::AlignRight : Qt::AlignLeft);

    if (fromUser) {
        // At least 100 stay free on the far side, and the stretch takes whatever the bubble's
        // fixed width leaves over.
        row->addSpacing(awaySideMinimum);
        row->addStretch(1);
        row->addLayout(column, 0);
        m_avatar = makeAvatar(QStringLiteral("person.circle.fill"), false, this);
        row->addWidget(m_avatar, 0, Qt::AlignTop);
    } else {
        m_avatar = makeAvatar(QStringLiteral("brain.head.profile"), true, this);
        row->addWidget(m_avatar, 0, Qt::AlignTop);
        row->addLayout(column, 0);
        row->addStretch(1);
        row->addSpacing(awaySideMinimum);
    }
    // Comes last because it uses the bubble, the avatar and, through refresh, the sources and time
    // widgets.
    applyColours();
}

// Questions are white on the highlight colour, answers use the palette's text on its base colour.
// The comparison with the current sheet is what stops the style change from calling back into this
// without end.
void MacMessageBubbleView::applyColours()
{
    const bool fromUser = m_message.role == MessageRole::user;
    const QPalette palette = this->palette();
    const QColor background = fromUser ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    const QColor foreground = fromUser ? QColor(Qt::white) : palette.color(QPalette::Text);
    const QString sheet = QStringLiteral("QLabel#messageBubble { background: %1; color: %2; border-radius: 12px; }")
                              .arg(background.name(), foreground.name());
    if (m_bubble->styleSheet() == sheet)
        return; // nothing changed (a style sheet set here comes back as a palette change)
    m_bubble->setStyleSheet(sheet);
    m_avatar->setPixmap(avatarPixmap(QString(), !fromUser, this));
    refresh(); // the citation markers' colour
}

void MacMessageBubbleView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// Called for every kept row at each sync, so an unchanged message must return early, or a long
// conversation would be laid out again for each piece of a streaming answer. The time is compared
// on its own because the row shows it. The role is taken to be the same as before, as side, avatar
// and listen button are not built again.
void MacMessageBubbleView::setMessage(const ChatMessage& message)
{
    if (message == m_message && message.createdAt == m_message.createdAt)
        return;
    m_message = message;
    if (m_listen)
        m_listen->setAnswer(message.content);
    refresh();
}

// Copies the text and puts a zero-width space between the characters of each word that tooWide
// picks. With only "abcd" too wide, "see abcd" becomes "see ", then a, b, c and d with three
// breaks between them. Spaces and line ends are copied unchanged.
QString MacMessageBubbleView::withBreaksInLongWords(const QString& text, const std::function<bool(QStringView)>& tooWide)
{
    QString result;
    result.reserve(text.size());
    qsizetype wordStart = 0;
    const auto addWord = [&](qsizetype end) {
        const QStringView word = QStringView(text).sliced(wordStart, end - wordStart);
        // Two spaces in a row give an empty word between them, which is not measured.
        if (word.isEmpty() || !tooWide(word)) {
            result += word;
            return;
        }
        // A break may come between any two characters as shown (never inside one).
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word.toString());
        qsizetype from = 0;
        // The finder starts at 0, so its first answer is the end of the first character, and it
        // returns -1 after the last. A letter with its combining accent counts as one character.
        for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
            if (from > 0)
                result += zeroWidthSpace;
            result += word.sliced(from, to - from);
            from = to;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSpace())
            continue;
        addWord(i);
        result += text[i];
        wordStart = i + 1;
    }
    // The last word has no space after it to trigger the loop.
    addWord(text.size());
    return result;
}

// Without a tooWide function the words stay whole. The breaks go in before escaping, so that words
// are measured as they are read and no break can fall inside an entity such as &lt;.
QString MacMessageBubbleView::bubbleHtml(const ChatMessage& message, const QColor& markerColor,
                                         const std::function<bool(QStringView)>& tooWide)
{
    // pre-wrap keeps the message's own line ends and repeated spaces, which HTML would otherwise
    // fold together.
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
    for (const CitationRun& run : citationText(message.content)) {
        if (!run.isMarker) {
            html += (tooWide ? withBreaksInLongWords(run.text, tooWide) : run.text).toHtmlEscaped();
            continue;
        }
        const QString escaped = run.text.toHtmlEscaped();
        const QString style = QStringLiteral("color: %1; font-weight: bold; text-decoration: underline;")
                                  .arg(cssColor(markerColor));
        // A marker without a link gets the same look but cannot be activated. The values go in
        // with a single arg call, so a "%1" occurring in one of them is not taken for a
        // placeholder.
        if (run.link)
            html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>").arg(run.link->toHtmlEscaped(), style, escaped);
        else
            html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escaped);
    }
    return html + QStringLiteral("</div>");
}

void MacMessageBubbleView::activateLink(const QString& rawLink)
{
    // Only a citation of this message does something: the text is never a way to open files,
    // pages or programs.
    if (const auto source = citationSourceForLink(rawLink, m_message))
        emit citationTapped(*source);
}

// Redraws all that depends on the message, in this order: the text, its natural width, the
// bubble's width, then the sources and the time. The width has to be measured from the text just
// set.
void MacMessageBubbleView::refresh()
{
    const bool fromUser = m_message.role == MessageRole::user;
    // Questions already have the highlight colour behind them, so their markers are a slightly
    // clear white instead.
    QColor marker = fromUser ? QColor(255, 255, 255) : palette().color(QPalette::Highlight);
    if (fromUser)
        marker.setAlphaF(0.9);
    m_bubble->setMessage(m_message);
    // A word wider than the narrowest line a bubble gets (a long address) may break anywhere;
    // other words wrap whole.
    const QFontMetricsF metrics(m_bubble->font());
    // The metrics are captured by reference, which holds because bubbleHtml uses the function only
    // during the call.
    m_bubble->setText(bubbleHtml(m_message, marker, [&metrics](QStringView word) {
        return metrics.horizontalAdvance(word.toString()) > longestWholeWord;
    }));
    if (m_listen)
        m_listen->setVisible(!m_message.content.isEmpty()); // nothing to hear before the first words
    // A document with no width set does not wrap, so its ideal width is that of the longest line.
    // Its own margin is set to 0 because fitBubbleWidth adds the bubble's margins.
    QTextDocument measure;
    measure.setDefaultFont(m_bubble->font());
    measure.setDocumentMargin(0);
    measure.setHtml(m_bubble->text());
    m_naturalTextWidth = measure.idealWidth();
    fitBubbleWidth();
    m_bubble->setAccessibleDescription(m_message.content);

    // The sources control follows the streaming text: shown until the first "[n]" arrives.
    while (QLayoutItem* item = m_sourcesLayout->takeAt(0)) {
        // takeAt hands over the item but does not delete the widget in it, so both go here, the
        // widget first as it is reached through the item.
        delete item->widget();
        delete item;
    }
    // This test has to come first: the sources are optional and are read from the message right
    // after it.
    if (showsSourcesControl(m_message)) {
        const QList<CitationSource>& sources = *m_message.sources;
        if (sources.size() == 1) {
            auto* button = new QPushButton(symbolIcon(QStringLiteral("doc.text.magnifyingglass"), this),
                                           tr("View Source"), m_sourcesHolder);
            button->setAccessibleName(tr("View Source"));
            // The slot keeps its own copy, as a reference would point into m_message, which
            // setMessage overwrites.
            const CitationSource source = sources.front();
            connect(button, &QPushButton::clicked, this, [this, source] { emit citationTapped(source); });
            m_sourcesLayout->addWidget(button);
        } else {
            auto* button = new MenuToolButton(m_sourcesHolder);
            button->setIcon(symbolIcon(QStringLiteral("doc.text.magnifyingglass"), this));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setText(tr("%1 Sources").arg(sources.size()));
            button->setAccessibleName(button->text());
            button->setPopupMode(QToolButton::InstantPopup);
            button->setAutoRaise(true);
            auto* menu = new QMenu(button);
            // One entry per source, so two sources with the same parentInfo appear twice.
            for (const CitationSource& source : sources) {
                QAction* item = menu->addAction(withoutMnemonic(source.parentInfo));
                connect(item, &QAction::triggered, this, [this, source] { emit citationTapped(source); });
            }
            button->setMenu(menu);
            m_sourcesLayout->addWidget(button);
        }
    }
    // An empty holder would still take up the column's spacing above the time.
    m_sourcesHolder->setVisible(m_sourcesLayout->count() > 0);

    m_time->setText(QLocale().toString(m_message.createdAt.toLocalTime().time(), QLocale::ShortFormat));
}

// In a row 500 wide, 500 - 32 - 12 - 100 = 356 is available. Text 120.4 wide wants 121 + 32 for
// the margins + 2 = 155 and gets it; a longer paragraph gets 356 and wraps. The 12 is the row's
// spacing. In a very narrow row the bubble still gets 80.
void MacMessageBubbleView::fitBubbleWidth()
{
    // As wide as the text wants, never wider than the row leaves beside the avatar and the
    // free space kept on the far side.
    const int margins = m_bubble->contentsMargins().left() + m_bubble->contentsMargins().right();
    // The bubble's fixed width also holds the row open, so after the list narrows the row's own
    // width can be too large, and the smaller of the two counts. Until the list has reported a
    // width, m_availableWidth is not above 0 and the row's width is used.
    const int rowWidth = m_availableWidth > 0 ? std::min(width(), m_availableWidth) : width();
    const int available = std::max(80, rowWidth - avatarSize - 12 - awaySideMinimum);
    const int wanted = static_cast<int>(std::ceil(m_naturalTextWidth)) + margins + 2;
    m_bubble->setFixedWidth(std::min(wanted, available));
}

void MacMessageBubbleView::setAvailableWidth(int width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    fitBubbleWidth();
}

void MacMessageBubbleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Ends after one round: setting the same fixed width again changes nothing and causes no new
    // layout.
    fitBubbleWidth();
}

// Takes the message's own text, with its citation markers but without the breaks added for
// display.
void MacMessageBubbleView::copyMessage() const
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(m_message.content);
}

void MacMessageBubbleView::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a nested event loop: the conversation may rebuild its bubbles while the menu is
    // open, and the menu goes with this one.
    auto* menu = new QMenu(this);
    // Each opening makes a new menu, and closed ones would otherwise pile up under the row. The
    // deletion is deferred, so the chosen action still arrives.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), this), tr("Copy"));
    connect(copy, &QAction::triggered, this, &MacMessageBubbleView::copyMessage);
    menu->popup(event->globalPos());
}

} // namespace pellora
