/*
 * Lays a dimmed sheet over its parent with a centred panel that shows the state of a voice agent
 * and the note it is building. The constructor makes the fixed widgets once; afterwards the
 * agent's signals drive two separate updates, one that fills and shows or hides the status widgets
 * and one that rebuilds the preview rows. The microphone warning is polled by a timer that runs
 * only while the overlay is shown. The buttons and shortcuts act on the agent alone, and the panel
 * changes when the agent signals back.
 */
#include "speech/views/VoiceAgentOverlay.h"

#include "base/Color.h"
#include "base/views/Divider.h"
#include "base/views/FlowLayout.h"
#include "base/views/SymbolIcon.h"
#include "base/views/SymbolLabel.h"
#include "speech/views/WaveformBars.h"
#include "speech/voice/VoiceAgentService.h"
#include "speech/voice/VoiceControlsAppearance.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 520;
const QColor kYellow(0xfe, 0xf0, 0x8a);

QColor noteColor(const QString& hex)
{
    // A string that does not parse as a colour falls back to yellow, so the preview has a tint in
    // every case.
    return Color::fromHex(hex).value_or(kYellow);
}

// Plain text keeps any mark-up in the string from being interpreted. The scale multiplies the
// label's inherited point size: 10 points at 1.3 become 13.
QLabel* boldLabel(const QString& text, QWidget* parent, double scale = 1.0)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// A label with its value, cut to a number of lines.
QWidget* labelledRow(const QString& name, const QString& value, int maxLines, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(name, row);
    caption->setForegroundRole(QPalette::PlaceholderText);
    auto* text = new QLabel(value, row);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // Limits the height to whole lines plus 2 pixels of slack: with a line spacing of 16, two
    // lines give 34. Longer text is cut off on screen, while the accessible name below carries all
    // of it.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * maxLines + 2);
    text->setAccessibleName(name + QStringLiteral(": ") + value);
    layout->addWidget(caption);
    layout->addWidget(text);
    return row;
}

QPushButton* panelButton(const QString& text, const QString& symbol, const QColor& tint, QWidget* parent)
{
    auto* button = new QPushButton(symbolIcon(symbol, parent), text, parent);
    button->setAccessibleName(text);
    button->setMinimumHeight(36);
    button->setMinimumWidth(110);
    // The pressed colour is the tint with its brightness divided by 1.2, so a single tint is
    // enough for both looks.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 6px 16px;"
                                         " font-weight: bold; } QPushButton:pressed { background: %2; }")
                              .arg(tint.name(), tint.darker(120).name()));
    return button;
}

} // namespace

VoiceAgentOverlay::VoiceAgentOverlay(VoiceAgentService& agent, QWidget* parent)
    : QWidget(parent)
    , m_agent(&agent)
    , m_levelTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("voiceAgentOverlay"));
    setAccessibleName(QStringLiteral("Voice Note"));
    // Clicks on the dimmed area stop here and are not passed on to the parent widget.
    setAttribute(Qt::WA_NoMousePropagation);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("voicePanel"));
    m_panel->setAccessibleName(QStringLiteral("Voice Note"));
    m_panel->setFixedSize(kPanelWidth, kPanelHeight);
    m_panel->setAutoFillBackground(true);
    // The selector names the panel, so the background and radius are not taken over by the labels
    // and buttons inside it.
    m_panel->setStyleSheet(QStringLiteral("#voicePanel { background: palette(window); border-radius: 16px; }"));
    // With no offset the shadow spreads evenly on all sides; an alpha of 84 out of 255 is about a
    // third. The panel takes ownership of the effect.
    auto* shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    m_panel->setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(20);

    auto* header = new QHBoxLayout;
    auto* mic = new SymbolLabel(QStringLiteral("mic.circle.fill"), 28, m_panel);
    mic->setObjectName(QStringLiteral("voiceMicrophone"));
    header->addWidget(mic);
    header->addWidget(boldLabel(QStringLiteral("Voice Note"), m_panel, 1.3));
    header->addStretch(1);
    layout->addLayout(header);
    layout->addWidget(horizontalDivider(m_panel));

    auto* status = new QVBoxLayout;
    status->setSpacing(8);
    // Status, warning and error start without text; refresh() fills them and decides which are
    // visible.
    m_status = boldLabel(QString(), m_panel, 1.1);
    m_status->setObjectName(QStringLiteral("voiceStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_warning = new QLabel(m_panel);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setObjectName(QStringLiteral("voiceWarning"));
    m_warning->setFont(QFont(QStringLiteral("monospace")));
    m_warning->setForegroundRole(QPalette::PlaceholderText);
    m_warning->setAlignment(Qt::AlignCenter);
    m_error = new QLabel(m_panel);
    m_error->setObjectName(QStringLiteral("voiceError"));
    // The message is shown as written, without reading mark-up in it.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setStyleSheet(QStringLiteral("color: #dc2626;"));
    status->addWidget(m_status);
    status->addWidget(m_warning);
    status->addWidget(m_error);
    layout->addLayout(status);

    m_waveform = new WaveformBars(m_panel);
    layout->addWidget(m_waveform);

    auto* working = new QHBoxLayout;
    m_working = new QProgressBar(m_panel);
    m_working->setRange(0, 0); // indeterminate
    m_working->setTextVisible(false);
    m_working->setMaximumWidth(160);
    m_working->setAccessibleName(QStringLiteral("Processing..."));
    m_workingLabel = new QLabel(QStringLiteral("Processing..."), m_panel);
    working->addStretch(1);
    working->addWidget(m_working);
    working->addWidget(m_workingLabel);
    working->addStretch(1);
    layout->addLayout(working);
    layout->addWidget(horizontalDivider(m_panel));

    // Only the empty frame is made here. refreshPreview() fills the layout and replaces its rows
    // on each change of the note.
    m_preview = new QWidget(m_panel);
    m_preview->setObjectName(QStringLiteral("notePreview"));
    m_preview->setMaximumHeight(200);
    m_preview->setAccessibleName(QStringLiteral("Note Preview"));
    m_previewLayout = new QVBoxLayout(m_preview);
    m_previewLayout->setContentsMargins(16, 16, 16, 16);
    m_previewLayout->setSpacing(10);
    layout->addWidget(m_preview);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    m_next = panelButton(QStringLiteral("Next"), QStringLiteral("forward.fill"), QColor(0x16, 0xa3, 0x4a), m_panel);
    m_cancel = panelButton(QStringLiteral("Cancel"), QStringLiteral("xmark.circle.fill"), QColor(0xdc, 0x26, 0x26), m_panel);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Next ends the listening and Cancel stops the agent. Neither hides the overlay here.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_agent)
            m_agent->finishListening();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_agent)
            m_agent->stop();
    });
    // Return is Next while listening; Escape cancels in every state the panel shows.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, m_next, [this] {
            // click() works on a hidden button too, so without this test Return would end the
            // listening in states where Next is not offered.
            if (m_next->isVisible())
                m_next->click();
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through the button, so Escape and a click on Cancel take the same path.
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);

    m_levelTimer->setInterval(levelCheckIntervalMs);
    connect(m_levelTimer, &QTimer::timeout, this, &VoiceAgentOverlay::checkLevel);
    // State and style changes update only the status part; the preview rows are rebuilt by the
    // note signal alone.
    connect(&agent, &VoiceAgentService::stateChanged, this, &VoiceAgentOverlay::refresh);
    connect(&agent, &VoiceAgentService::styleChanged, this, &VoiceAgentOverlay::refresh);
    connect(&agent, &VoiceAgentService::noteChanged, this, &VoiceAgentOverlay::refreshPreview);

    // The overlay is not in a layout of its parent, so it watches the parent's resize events to
    // keep covering it.
    if (parent)
        parent->installEventFilter(this);
    // These calls need the finished panel. They also show the agent's present state, as no signal
    // has arrived yet.
    coverParent();
    refresh();
    refreshPreview();
}

void VoiceAgentOverlay::setReduceMotion(bool reduce)
{
    // The cast relies on the constructor, which puts a WaveformBars into this member. A different
    // widget there would make it undefined behaviour.
    static_cast<WaveformBars*>(m_waveform)->setReduceMotion(reduce);
}

// Sets every status widget from the agent's current state, whatever it showed before, so it can be
// called at any time and repeatedly.
void VoiceAgentOverlay::refresh()
{
    if (!m_agent)
        return;
    const VoiceAgentState& state = m_agent->state();
    m_status->setText(m_agent->statusText());
    m_status->setAccessibleName(m_agent->statusText());
    m_warning->setText(m_audioLevel);
    // The warning text can outlast the listening until the next timer tick, so the state is tested
    // as well.
    m_warning->setVisible(state.isListening() && !m_audioLevel.isEmpty());
    m_error->setText(state.message);
    // The message is filled in for every state but seen only in an error.
    m_error->setVisible(state.isError());
    m_waveform->setVisible(state.isListening());
    m_working->setVisible(state.isWorking());
    m_workingLabel->setVisible(state.isWorking());
    // Hiding Next also switches off the Return shortcuts, which test its visibility.
    m_next->setVisible(state.isListening());
}

// Clears the preview and builds it anew from the agent's note. Title, body and tags get a row only
// when they hold something; the heading and the colour row are always there.
void VoiceAgentOverlay::refreshPreview()
{
    if (!m_agent)
        return;
    // takeAt() hands the item over to the caller, but deleting the item does not delete its
    // widget, so the two are released separately. deleteLater() puts off the widget's end until
    // control is back in the event loop.
    while (QLayoutItem* item = m_previewLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        // The colour row is a nested layout whose labels belong to the preview widget, so they
        // must be deleted one by one. This goes one level deep: a layout nested further inside
        // would leave its widgets behind.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget())
                    child->widget()->deleteLater();
                delete child;
            }
        }
        // A nested layout is itself the item, so this also deletes the layout emptied above.
        delete item;
    }
    const QColor color = noteColor(m_agent->selectedColor());
    // The note's colour at 15% opacity. The selector limits it to the frame, so the labels inside
    // do not paint it a second time.
    m_preview->setStyleSheet(QStringLiteral("#notePreview { background: rgba(%1,%2,%3,0.15); border-radius: 10px; }")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue()));

    auto* heading = boldLabel(QStringLiteral("Note Preview"), m_preview, 0.9);
    heading->setForegroundRole(QPalette::PlaceholderText);
    m_previewLayout->addWidget(heading);
    if (!m_agent->titleText().isEmpty())
        m_previewLayout->addWidget(labelledRow(QStringLiteral("Title"), m_agent->titleText(), 2, m_preview));
    if (!m_agent->bodyText().isEmpty())
        m_previewLayout->addWidget(labelledRow(QStringLiteral("Body"), m_agent->bodyText(), 5, m_preview));
    if (!m_agent->tags().isEmpty()) {
        // The chips sit in a widget of their own, so the clearing loop above removes them all with
        // that one widget.
        auto* tags = new QWidget(m_preview);
        // Lays the chips out in a flow with a spacing of 6, its margins removed so that the row
        // lines up with the others.
        auto* flow = new FlowLayout(6, tags);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(boldLabel(QStringLiteral("Tags:"), tags));
        const QColor tint = palette().color(QPalette::Highlight);
        for (const QString& tag : m_agent->tags()) {
            auto* chip = new QLabel(tag, tags);
            chip->setTextFormat(Qt::PlainText);
            QFont small = chip->font();
            // Reduces the inherited size to 85%: 10 points become 8.5.
            small.setPointSizeF(small.pointSizeF() * 0.85);
            chip->setFont(small);
            chip->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.2); border-radius: 9px; padding: 3px 8px;")
                                    .arg(tint.red())
                                    .arg(tint.green())
                                    .arg(tint.blue()));
            chip->setAccessibleName(QStringLiteral("Tag ") + tag);
            flow->addWidget(chip);
        }
        m_previewLayout->addWidget(tags);
    }
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(8);
    colorRow->addWidget(boldLabel(QStringLiteral("Color:"), m_preview));
    auto* swatch = new QLabel(m_preview);
    swatch->setFixedSize(18, 18);
    // A radius of 9 on a square of 18 makes the swatch a circle. It uses the parsed colour, so it
    // shows the fallback yellow for a string that did not parse.
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(color.name()));
    colorRow->addWidget(swatch);
    auto* name = new QLabel(m_agent->selectedColorName(), m_preview);
    name->setAccessibleName(QStringLiteral("Color: ") + m_agent->selectedColorName());
    colorRow->addWidget(name);
    colorRow->addStretch(1);
    // Added as a layout, not a widget; this is the case the nested part of the clearing loop
    // handles.
    m_previewLayout->addLayout(colorRow);
}

// Runs on every timer tick and turns the agent's state and input power into a warning text, empty
// when there is nothing to warn of.
void VoiceAgentOverlay::checkLevel()
{
    if (!m_agent)
        return;
    const QString level = microphoneWarning(m_agent->state(), m_agent->currentPowerDB());
    // Most ticks bring the same text, so the widgets are left alone unless it changed.
    if (level == m_audioLevel)
        return;
    // Stored first, because refresh() reads the warning from this member.
    m_audioLevel = level;
    refresh();
}

void VoiceAgentOverlay::coverParent()
{
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    // Centres the panel: in a host of 1000 by 800 it goes to (290, 140). In a host narrower than
    // the panel the position turns negative and both sides are cut equally, as the panel has a
    // fixed size.
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
    // Puts the overlay back above siblings that were added or raised since.
    raise();
}

bool VoiceAgentOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only looks on: the base call returns false, so the parent still handles its own
    // resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        coverParent();
    return QWidget::eventFilter(watched, event);
}

void VoiceAgentOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black at an alpha of 102 out of 255, which is 40%, so the content behind stays visible.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}

void VoiceAgentOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated on each showing, since siblings may have been raised above the overlay while it was
    // hidden.
    coverParent();
    m_levelTimer->start();
    m_cancel->setFocus(); // keys go to the panel, not the note behind it
}

void VoiceAgentOverlay::hideEvent(QHideEvent* event)
{
    // A hidden overlay does no polling; showEvent() starts the timer again.
    m_levelTimer->stop();
    QWidget::hideEvent(event);
}

// Receives the keys that no shortcut and no focused child has used. An ignored key event would
// travel on to the parent widget, so each one is accepted and the base class is not called.
void VoiceAgentOverlay::keyPressEvent(QKeyEvent* event)
{
    // Nothing typed reaches the content under the panel.
    event->accept();
}

} // namespace pellora
