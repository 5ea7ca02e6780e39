/*
 * Builds the welcome screen once and afterwards only switches its pages and texts. Buttons call
 * the download service, whose stateChanged signal leads to refresh(); that takes a new
 * OnboardingDisplay from the service and shows it in two stacks, status and buttons, which share
 * their page numbers. The logo's pulse depends on the download, the reduce-motion flag and the
 * view's visibility, brought together in updateLogoAnimation(). Finishing and skipping take the
 * same way out.
 */
#include "integrations/views/OnboardingView.h"

#include "base/Settings.h"
#include "base/views/LabelledValue.h"
#include "integrations/ChatModelDownloads.h"
#include "base/views/SymbolIcon.h"
#include "integrations/views/PanelStyle.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace pellora {

namespace {

// These values are stack indexes, so the constructor must add its pages to both m_status and
// m_buttons in this order. Swapping two pages in one stack would, for example, put Cancel under
// the ready text.
enum Page { downloadingPage = 0, readyPage = 1, idlePage = 2 };

int pageOf(OnboardingDisplay::State state)
{
    switch (state) {
    case OnboardingDisplay::State::downloading: return downloadingPage;
    case OnboardingDisplay::State::ready: return readyPage;
    case OnboardingDisplay::State::idle: return idlePage;
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn about a state that has no case.
    return idlePage;
}

// The scale multiplies the label's own font size, so the text follows the app's font: from 10 pt,
// 2.0 gives 20 pt and 0.85 gives 8.5 pt.
QLabel* scaledLabel(const QString& text, double scale, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* feature(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    auto* icon = new QLabel(box);
    icon->setPixmap(symbolIcon(symbol).pixmap(28, 28));
    icon->setAlignment(Qt::AlignCenter);
    auto* label = scaledLabel(text, 0.85, false, box);
    setTone(label, Tone::secondary);
    column->addWidget(icon);
    column->addWidget(label);
    // The symbol has no text of its own, so the box carries the caption as the name of the whole
    // group.
    box->setAccessibleName(text);
    return box;
}

} // namespace

// Both references are kept, so the service and the settings must outlive the view. A style that
// reports an animation duration of 0 starts the view with reduced motion, which setReduceMotion()
// can change later.
OnboardingView::OnboardingView(ChatModelDownloads& downloads, Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_downloads(downloads)
    , m_settings(settings)
    , m_reduceMotion(style()->styleHint(QStyle::SH_Widget_Animation_Duration) == 0)
{
    setMinimumSize(600, 500);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Welcome"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(32);
    layout->addStretch(1);

    m_logo = new QLabel(this);
    m_logo->setPixmap(appIconPixmap(240, 52));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logoOpacity = new QGraphicsOpacityEffect(m_logo);
    m_logoOpacity->setOpacity(1.0);
    // The label takes ownership of the effect. The animation below drives the effect's opacity, so
    // the logo fades without touching the rest of the screen.
    m_logo->setGraphicsEffect(m_logoOpacity);
    layout->addWidget(m_logo);
    m_pulse = new QPropertyAnimation(m_logoOpacity, "opacity", this);
    m_pulse->setDuration(1000); // 0.5 s to 0.7 and 0.5 s back
    m_pulse->setKeyValueAt(0.0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.7);
    m_pulse->setKeyValueAt(1.0, 1.0);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    // -1 repeats until stop() is called. The first and last key values are both 1.0, so one round
    // runs into the next without a jump.
    m_pulse->setLoopCount(-1);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(12);
    auto* title = scaledLabel(OnboardingDisplay::title, 2.0, true, this);
    auto* text = new QLabel(OnboardingDisplay::introduction, this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(500); // wrapped at its full width, so its height follows from it
    setTone(text, Tone::secondary);
    // A squeezed window must not cut the wrapped lines: the stretches give way instead.
    text->setMinimumHeight(text->heightForWidth(500));
    intro->addWidget(title);
    intro->addWidget(text, 0, Qt::AlignHCenter);
    layout->addLayout(intro);
    layout->addStretch(1);

    // Status area, one page per state.
    m_status = new QStackedWidget(this);
    auto* downloadingBox = new QWidget(m_status);
    auto* downloading = new QVBoxLayout(downloadingBox);
    downloading->setSpacing(12);
    m_progress = new QProgressBar(downloadingBox);
    m_progress->setRange(0, 1000);
    m_progress->setFixedWidth(400);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    auto* numbers = new QHBoxLayout;
    // The labels made with empty text get their contents from refresh(), called at the end of the
    // constructor.
    m_percent = scaledLabel({}, 1.1, true, downloadingBox);
    m_percent->setAccessibleName(QStringLiteral("Downloaded percentage"));
    m_byteCounts = scaledLabel({}, 0.85, false, downloadingBox);
    m_byteCounts->setAccessibleName(QStringLiteral("Downloaded bytes"));
    setTone(m_byteCounts, Tone::secondary);
    numbers->addStretch(1);
    numbers->addWidget(m_percent);
    numbers->addWidget(m_byteCounts);
    numbers->addStretch(1);
    auto* downloadingText = scaledLabel(QStringLiteral("Downloading AI model..."), 0.95, false, downloadingBox);
    setTone(downloadingText, Tone::secondary);
    downloading->addWidget(m_progress, 0, Qt::AlignHCenter);
    downloading->addLayout(numbers);
    downloading->addWidget(downloadingText);
    m_status->addWidget(downloadingBox);

    auto* readyBox = new QWidget(m_status);
    auto* ready = new QVBoxLayout(readyBox);
    ready->setSpacing(12);
    auto* check = new QLabel(readyBox);
    check->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill")).pixmap(48, 48));
    check->setAlignment(Qt::AlignCenter);
    auto* readyText = scaledLabel(QStringLiteral("AI Model Ready"), 1.1, true, readyBox);
    setTone(readyText, Tone::success);
    m_size = scaledLabel({}, 0.85, false, readyBox);
    setTone(m_size, Tone::secondary);
    ready->addWidget(check);
    ready->addWidget(readyText);
    ready->addWidget(m_size);
    m_status->addWidget(readyBox);

    auto* idleBox = new QWidget(m_status);
    auto* idle = new QHBoxLayout(idleBox);
    idle->setSpacing(24);
    idle->addStretch(1);
    idle->addWidget(feature(QStringLiteral("arrow.down.circle"), QStringLiteral("~") + QStringLiteral("4.2 GB"), idleBox));
    idle->addWidget(feature(QStringLiteral("cpu"), QStringLiteral("On-Device"), idleBox));
    idle->addWidget(feature(QStringLiteral("lock.shield"), QStringLiteral("Private"), idleBox));
    idle->addStretch(1);
    m_status->addWidget(idleBox);
    layout->addWidget(m_status);
    layout->addStretch(1);

    // Buttons, one page per state.
    m_buttons = new QStackedWidget(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_buttons);
    m_cancel->setAccessibleDescription(QStringLiteral("Stops the download; it can be resumed later"));
    m_getStarted = new QPushButton(QStringLiteral("Get Started"), m_buttons);
    auto* idleButtons = new QWidget(m_buttons);
    auto* idleRow = new QHBoxLayout(idleButtons);
    idleRow->setSpacing(16);
    m_skip = new QPushButton(QStringLiteral("Skip for Now"), idleButtons);
    m_skip->setAccessibleDescription(QStringLiteral("The AI model can be downloaded later in Settings"));
    m_download = new QPushButton(QStringLiteral("Download AI Model"), idleButtons);
    m_download->setDefault(true);
    idleRow->addStretch(1);
    idleRow->addWidget(m_skip);
    idleRow->addWidget(m_download);
    idleRow->addStretch(1);
    for (QPushButton* button : { m_getStarted, m_download })
        button->setMinimumHeight(36);
    // A stacked widget stretches its current page over its whole area, so each page is a holder
    // that centres the real content; added directly, Cancel would fill the full width. The order
    // of this list sets the page numbers: Cancel 0, Get Started 1, the idle row 2.
    for (QWidget* page : { static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_getStarted), idleButtons }) {
        auto* holder = new QWidget(m_buttons);
        auto* row = new QHBoxLayout(holder);
        row->addWidget(page, 0, Qt::AlignCenter);
        m_buttons->addWidget(holder);
    }
    layout->addWidget(m_buttons);
    layout->addStretch(1);

    connect(m_cancel, &QPushButton::clicked, this, &OnboardingView::cancelModelDownload);
    connect(m_getStarted, &QPushButton::clicked, this, &OnboardingView::completeOnboarding);
    connect(m_skip, &QPushButton::clicked, this, &OnboardingView::completeOnboarding);
    connect(m_download, &QPushButton::clicked, this, &OnboardingView::startModelDownload);

    // One alert is made here and reused for each failure; it stays hidden until
    // showDownloadError() opens it.
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Download Error"), {}, QMessageBox::NoButton, this);
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setTextFormat(Qt::PlainText); // the error's own text, shown as it is
    // OK only closes the alert, so it is the cancel button: Escape answers with it.
    m_alert->setEscapeButton(m_alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
    QPushButton* retry = m_alert->addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    // The message box closes itself when this button is pressed, so Retry only has to start the
    // download.
    connect(retry, &QPushButton::clicked, this, &OnboardingView::startModelDownload);

    // Connecting to a signal does not replay the current state, so the first drawing is asked for
    // directly.
    connect(&m_downloads, &ChatModelDownloads::stateChanged, this, &OnboardingView::refresh);
    refresh();
}

// Child objects are freed by their parents. A download still running is not cancelled here; its
// completion finds a null pointer instead of the view.
OnboardingView::~OnboardingView() = default;

// A change takes effect at once, even in the middle of a download: the pulse stops or starts
// without waiting for the next state change.
void OnboardingView::setReduceMotion(bool reduceMotion)
{
    if (m_reduceMotion == reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    updateLogoAnimation();
}

bool OnboardingView::isLogoPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void OnboardingView::showEvent(QShowEvent* event)
{
    // A model already on disk shows the ready state at once.
    m_downloads.checkModelStatus();
    refresh();
    // refresh() touches the pulse only when downloading starts or stops. A view hidden and shown
    // again during one download needs this call to resume what hideEvent() stopped; isVisible() is
    // already true when the show event arrives.
    updateLogoAnimation();
    QWidget::showEvent(event);
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    // Keeps the endless animation from running while nobody can see it.
    m_pulse->stop();
    m_logoOpacity->setOpacity(1.0);
    QWidget::hideEvent(event);
}

// Redraws everything from the service's present state, so it can be called repeatedly and from
// several places: the signal, the show event, and the start and end of a download.
void OnboardingView::refresh()
{
    m_display = OnboardingDisplay::of(m_downloads);
    m_status->setCurrentIndex(pageOf(m_display.state));
    m_buttons->setCurrentIndex(pageOf(m_display.state));
    // Clamped before scaling so that the value stays inside the bar's range: 0.4567 becomes 456,
    // and 1.2 becomes 1000.
    m_progress->setValue(static_cast<int>(qBound(0.0, m_downloads.downloadProgress(), 1.0) * 1000));
    showLabelledValue(*m_percent, QStringLiteral("Downloaded percentage"), m_display.percent);
    // Byte counts and size are optional. Without a value the label is emptied and hidden, so no
    // old number stays behind and the layout gives its room away.
    showLabelledValue(*m_byteCounts, QStringLiteral("Downloaded bytes"), m_display.byteCounts.value_or(QString()));
    m_byteCounts->setVisible(m_display.byteCounts.has_value());
    m_size->setText(m_display.sizeText.value_or(QString()));
    m_size->setVisible(m_display.sizeText.has_value());
    // An empty title keeps the button's previous text, so the button does not go blank.
    if (!m_display.downloadButtonTitle.isEmpty())
        m_download->setText(m_display.downloadButtonTitle);
    // Must come after the text change above, or the download button would be announced by its old
    // title.
    for (QPushButton* button : { m_cancel, m_getStarted, m_skip, m_download })
        button->setAccessibleName(button->text());
    // Remembering the last value leaves the pulse alone during the many progress updates between
    // start and end.
    const bool downloading = m_downloads.isDownloading();
    if (downloading != m_wasDownloading) {
        m_wasDownloading = downloading;
        updateLogoAnimation();
    }
}

void OnboardingView::updateLogoAnimation()
{
    if (OnboardingDisplay::logoPulses(m_downloads.isDownloading(), m_reduceMotion) && isVisible()) {
        if (m_pulse->state() != QAbstractAnimation::Running)
            m_pulse->start();
        return;
    }
    // stop() leaves the opacity wherever the loop was, say 0.8, so full opacity is restored by
    // hand.
    m_pulse->stop();
    m_logoOpacity->setOpacity(1.0);
}

void OnboardingView::completeOnboarding()
{
    // Stored before the signal, so a receiver that reads the setting already finds it true.
    m_settings.setHasCompletedOnboarding(true);
    emit completed();
}

void OnboardingView::startModelDownload()
{
    // The completion may outlive the view, hence the guarded pointer. The pages are refreshed
    // before the alert opens, and an end of any kind other than failed opens no alert.
    QPointer<OnboardingView> self(this);
    m_downloads.downloadModel([self](const DownloadEnd& end) {
        if (!self)
            return;
        self->refresh();
        if (end.kind == DownloadEnd::Kind::failed)
            self->showDownloadError(end.message);
    });
    refresh();
}

void OnboardingView::cancelModelDownload()
{
    // The service keeps what it has downloaded, so the button then offers to resume.
    m_downloads.cancelDownload();
}

void OnboardingView::showDownloadError(const QString& message)
{
    m_alert->setText(message);
    m_alert->setAccessibleDescription(message);
    // open() returns at once, so the service's completion callback is not held up until the user
    // answers, as it would be with exec().
    m_alert->open();
}

} // namespace pellora
