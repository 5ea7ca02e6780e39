/*
 * Shows the meeting recorder as a header with title, status and time above a stack of four pages:
 * start, live recording, file transcription and review. The recorder holds the state; its signals
 * lead to render(), which hands a snapshot to MeetingRecorderDisplay::of and copies the answer
 * into the widgets. renderEntries() rebuilds the transcript rows and ends in render(). Both use
 * the widget pointers unchecked, so header and pages must be built first. The view itself keeps
 * only what the recorder does not tell it, such as the environment checks and the last saved note.
 */
#include "meeting/views/MeetingRecorderView.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/views/Divider.h"
#include "base/views/LabelledValue.h"
#include "base/views/SymbolIcon.h"
#include "base/views/SymbolLabel.h"
#include "base/views/WidthCap.h"
#include "base/views/WindowModal.h"
#include "meeting/MeetingRecorder.h"
#include "meeting/MeetingRecorderDisplay.h"
#include "meeting/views/LevelMeter.h"
#include "platform/AudioFileDecoder.h"
#include "platform/PulseAudio.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace pellora {

namespace {

constexpr int kMargin = 16;

QLabel* textLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // transcripts and device errors among them
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// A text column of at most `width` points, centred in the page.
void addCapped(QVBoxLayout* column, QWidget* content, double width)
{
    auto* holder = new QWidget(column->parentWidget());
    auto* cap = new WidthCap(width, holder);
    cap->addWidget(content);
    cap->setCentered(true);
    column->addWidget(holder);
}

QPushButton* button(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* result = new QPushButton(symbolIcon(symbol, parent), text, parent);
    result->setAccessibleName(text);
    return result;
}

// Changes WindowText alone and keeps the rest of the widget's palette. It shows only while the
// widget's foreground role is WindowText, which is why render() sets that role before colouring
// the status.
void setColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Returns the scroll area and, through `rows`, the layout that renderEntries() empties and
// refills. The content widget belongs to the area and stays; only its rows are replaced.
QScrollArea* transcriptList(QVBoxLayout** rows, const QString& name, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setAccessibleName(name);
    auto* content = new QWidget(area);
    *rows = new QVBoxLayout(content);
    (*rows)->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    (*rows)->setSpacing(14);
    area->setWidget(content);
    return area;
}

} // namespace

// Builds a Qt filter string in which ";;" separates the choices: for the extensions wav and mp3 it
// reads "Audio and video (*.wav *.mp3);;All files (*)".
QString MeetingRecorderView::recordingFileFilter()
{
    QStringList patterns;
    for (const QString& extension : decodableFileExtensions())
        patterns.append(QStringLiteral("*.") + extension);
    return QStringLiteral("Audio and video (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

MeetingRecorderView::MeetingRecorderView(MeetingRecorder& recorder, ModelContext& context, Environment environment,
                                         QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_context(context)
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("meetingRecorderView"));
    setMinimumSize(560, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(horizontalDivider(this));
    m_pages = new QStackedWidget(this);
    m_startPage = makeStartPage();
    m_livePage = makeLivePage();
    m_filePage = makeFilePage();
    m_reviewPage = makeReviewPage();
    for (QWidget* page : {m_startPage, m_livePage, m_filePage, m_reviewPage})
        m_pages->addWidget(page);
    layout->addWidget(m_pages, 1);

    // The loop deduces one type for the whole list, so a signal with a different signature needs
    // its own connect. render() reads everything from the recorder again and therefore needs no
    // arguments.
    for (auto signal : {&MeetingRecorder::stateChanged, &MeetingRecorder::elapsedChanged, &MeetingRecorder::levelsChanged,
                        &MeetingRecorder::pendingChunksChanged, &MeetingRecorder::completedTranscriptChanged})
        connect(&m_recorder, signal, this, &MeetingRecorderView::render);
    connect(&m_recorder, &MeetingRecorder::entriesChanged, this, [this] {
        renderEntries();
        render();
    });
    // A saved note the store writes later is called saved from then on.
    connect(&m_context, &ModelContext::didSave, this, [this] {
        // The notice is dropped only when this very note has been written: a save may concern
        // other notes, and the note may have been destroyed or deleted since.
        if (m_savedNoteNotWritten && m_savedNote && !m_savedNote->isDeleted() && !m_savedNote->hasPendingInsert()) {
            m_savedNoteNotWritten.reset();
            render();
        }
    });
    // Typing comes back here through setTitle(). Setting the same text again would move the cursor
    // to the end of the field, so only a title that differs is copied in.
    connect(&m_recorder, &MeetingRecorder::titleChanged, this, [this] {
        if (m_title->text() != m_recorder.title())
            m_title->setText(m_recorder.title());
    });
    // The request can come from elsewhere in the program at any time, so a recording run in
    // progress makes it do nothing.
    NotificationCenter::shared().addObserver(QString(NotificationName::transcribeAudioFile), this, [this](const QVariant&) {
        if (!m_recorder.state().isRecordingRun())
            pickAndTranscribe();
    });
    // The window is a main window, where a default button does not answer Return: the view does,
    // for whichever of its default actions is on show (also with the focus in the title field).
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &MeetingRecorderView::activateDefaultAction);
    }
    if (m_environment.observeModelReady)
        m_environment.observeModelReady(this, [this] { refreshEnvironment(); });
    // These come last because both end in render(), which touches widgets of the header and of all
    // four pages.
    refreshEnvironment();
    renderEntries();
}

MeetingRecorderView::~MeetingRecorderView() = default;

// Without an isModelReady hook the model counts as not ready; without a sound server hook
// PulseAudio is asked directly. Both answers are cached, so the frequent renders during a
// recording do not repeat the checks.
void MeetingRecorderView::refreshEnvironment()
{
    m_modelReady = m_environment.isModelReady && m_environment.isModelReady();
    m_soundServer = m_environment.soundServerAvailable ? m_environment.soundServerAvailable() : PulseAudio::isServerAvailable();
    render();
}

// render() starts or stops the pulse timer to match, so the change also takes effect in the middle
// of a recording.
void MeetingRecorderView::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    render();
}

bool MeetingRecorderView::isStatusPulsing() const
{
    return m_pulse->isActive();
}

// Called from render() and on each tick of the pulse timer. It reads the recorder's state itself,
// so a tick does not need a full render.
void MeetingRecorderView::renderStatusSymbol()
{
    const auto status = m_recorder.state().kind;
    const bool recording = status == MeetingRecorderState::Kind::recording;
    const bool paused = status == MeetingRecorderState::Kind::paused;
    m_statusSymbol->setVisible(recording || paused);
    if (!recording && !paused)
        return;
    // The symbol takes the height of the status text, so it follows the font in use.
    const int size = m_status->fontMetrics().height();
    QPixmap symbol = symbolIcon(recording ? QStringLiteral("record.circle") : QStringLiteral("pause.fill"), this)
                         .pixmap(size, size, paused ? QIcon::Disabled : QIcon::Normal);
    // The dim half of the pulse is a copy drawn at 30 percent opacity. The copy takes over the
    // device pixel ratio, because size() counts device pixels: without it, a 16 point symbol on a
    // display with ratio 2 would show as 32 points.
    if (recording && m_pulseDim) {
        QPixmap faded(symbol.size());
        faded.setDevicePixelRatio(symbol.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, symbol);
        painter.end();
        symbol = faded;
    }
    m_statusSymbol->setPixmap(symbol);
}

// The model and the sound server can come or go while the view is hidden, so both are checked
// again each time it is shown.
void MeetingRecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshEnvironment();
}

QWidget* MeetingRecorderView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(12);
    m_title = new QLineEdit(header);
    m_title->setPlaceholderText(QStringLiteral("Meeting title"));
    m_title->setAccessibleName(QStringLiteral("Meeting title"));
    m_title->setFrame(false);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setText(m_recorder.title());
    // textEdited fires for the user's typing but not for setText(), so a title copied in from the
    // recorder is not sent back to it.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) { m_recorder.setTitle(text); });
    row->addWidget(m_title, 1);
    m_statusSpinner = new QProgressBar(header);
    // In Qt an equal minimum and maximum of 0 turns the bar into a busy indicator without a value.
    m_statusSpinner->setRange(0, 0);
    m_statusSpinner->setFixedSize(48, 10);
    m_statusSpinner->setTextVisible(false);
    m_statusSpinner->setAccessibleName(QStringLiteral("Working"));
    row->addWidget(m_statusSpinner);
    // The status symbol and its text read as one: the label's name says it all.
    m_statusSymbol = new QLabel(header);
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    row->addWidget(m_statusSymbol);
    // Each tick flips between full and dim, so a whole pulse takes 1.2 seconds. render() decides
    // when the timer runs.
    m_pulse = new QTimer(this);
    m_pulse->setInterval(600);
    connect(m_pulse, &QTimer::timeout, this, [this] {
        m_pulseDim = !m_pulseDim;
        renderStatusSymbol();
    });
    m_status = new QLabel(header);
    m_status->setTextFormat(Qt::PlainText);
    row->addSpacing(-6); // the symbol sits close to its word
    row->addWidget(m_status);
    m_elapsed = new QLabel(header);
    QFont elapsedFont = titleFont;
    elapsedFont.setWeight(QFont::Normal);
    elapsedFont.setStyleHint(QFont::Monospace);
    m_elapsed->setFont(elapsedFont);
    m_elapsed->setAccessibleName(QStringLiteral("Recording time"));
    row->addWidget(m_elapsed);
    return header;
}

QWidget* MeetingRecorderView::makeStartPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(20);
    column->addStretch(1);
    // Drawn again in the text colour of the look shown when the look changes.
    auto* symbol = new SymbolLabel(QStringLiteral("waveform.badge.mic"), 56, page);
    if (symbol->hasSymbol()) {
        symbol->setObjectName(QStringLiteral("startSymbol"));
        symbol->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol);
    } else {
        delete symbol;
    }
    auto* heading = textLabel(QStringLiteral("Record a Call"), page, 1.6, true);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* description = textLabel(
        QStringLiteral("Records your microphone and the sound of the call, and writes a transcript as people speak. "
                       "Works with Teams, Zoom, Jitsi and calls in a browser. Everything stays on this computer."),
        page);
    description->setAlignment(Qt::AlignCenter);
    description->setForegroundRole(QPalette::PlaceholderText);
    addCapped(column, description, 440);

    m_failure = textLabel(QString(), page, 0.95);
    m_failure->setObjectName(QStringLiteral("failureNotice"));
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The selector uses the object name set above, so the box applies to this label alone; the two
    // names must change together.
    m_failure->setStyleSheet(QStringLiteral("QLabel#failureNotice { background: rgba(255, 204, 0, 31); border-radius: 8px; padding: 12px; }"));
    addCapped(column, m_failure, 460);
    m_saved = textLabel(QString(), page, 0.95);
    m_saved->setAlignment(Qt::AlignCenter);
    setColor(m_saved, QColor(0x2E, 0x7D, 0x32));
    column->addWidget(m_saved);
    m_warning = textLabel(QString(), page, 0.95);
    m_warning->setAlignment(Qt::AlignCenter);
    setColor(m_warning, QColor(0xE6, 0x6A, 0x00));
    column->addWidget(m_warning);

    m_start = button(QStringLiteral("Start Recording"), QStringLiteral("record.circle"), page);
    m_start->setMinimumWidth(180);
    m_start->setDefault(true);
    // The old note is forgotten first, so a render caused by start() no longer finds its title or
    // its message.
    connect(m_start, &QPushButton::clicked, this, [this] {
        forgetSavedNote();
        m_recorder.start();
    });
    column->addWidget(m_start, 0, Qt::AlignHCenter);
    m_transcribe = button(QStringLiteral("Transcribe a Recording\u2026"), QStringLiteral("doc.badge.plus"), page);
    connect(m_transcribe, &QPushButton::clicked, this, [this] {
        forgetSavedNote();
        pickAndTranscribe();
    });
    column->addWidget(m_transcribe, 0, Qt::AlignHCenter);
    auto* caption = textLabel(QStringLiteral("The first recording asks for permission to record system audio. "
                                             "Let the other people on the call know you're recording."),
                              page, 0.85);
    caption->setAlignment(Qt::AlignCenter);
    caption->setForegroundRole(QPalette::PlaceholderText);
    addCapped(column, caption, 440);
    column->addStretch(1);
    return page;
}

QWidget* MeetingRecorderView::makeLivePage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* levels = new QWidget(page);
    auto* levelRow = new QHBoxLayout(levels);
    levelRow->setContentsMargins(kMargin, 10, kMargin, 10);
    levelRow->setSpacing(24);
    m_microphoneMeter = new LevelMeter(QStringLiteral("You"), QStringLiteral("mic.fill"), levels);
    m_systemMeter = new LevelMeter(QStringLiteral("Others"), QStringLiteral("speaker.wave.2.fill"), levels);
    levelRow->addWidget(m_microphoneMeter);
    levelRow->addWidget(m_systemMeter);
    levelRow->addStretch(1);
    m_transcribing = new QWidget(levels);
    auto* transcribingRow = new QHBoxLayout(m_transcribing);
    transcribingRow->setContentsMargins(0, 0, 0, 0);
    transcribingRow->setSpacing(6);
    auto* spinner = new QProgressBar(m_transcribing);
    spinner->setRange(0, 0);
    spinner->setFixedSize(32, 8);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(QStringLiteral("Transcribing"));
    transcribingRow->addWidget(spinner);
    auto* transcribingText = textLabel(QStringLiteral("Transcribing\u2026"), m_transcribing, 0.85);
    transcribingText->setForegroundRole(QPalette::PlaceholderText);
    transcribingRow->addWidget(transcribingText);
    levelRow->addWidget(m_transcribing);
    column->addWidget(levels);
    column->addWidget(horizontalDivider(page));
    // This list and the one on the review page are filled together by renderEntries() with the
    // same entries.
    m_liveList = transcriptList(&m_liveRows, QStringLiteral("Live transcript"), page);
    column->addWidget(m_liveList, 1);
    column->addWidget(horizontalDivider(page));
    auto* controls = new QWidget(page);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_liveDiscard = button(QStringLiteral("Discard"), QStringLiteral("trash"), controls);
    connect(m_liveDiscard, &QPushButton::clicked, this, &MeetingRecorderView::confirmDiscard);
    row->addWidget(m_liveDiscard);
    row->addStretch(1);
    // Pause and Resume stand next to each other, but render() shows just one of them at a time.
    m_pause = button(QStringLiteral("Pause"), QStringLiteral("pause.fill"), controls);
    connect(m_pause, &QPushButton::clicked, &m_recorder, &MeetingRecorder::pause);
    row->addWidget(m_pause);
    m_resume = button(QStringLiteral("Resume"), QStringLiteral("play.fill"), controls);
    connect(m_resume, &QPushButton::clicked, &m_recorder, &MeetingRecorder::resume);
    row->addWidget(m_resume);
    m_stop = button(QStringLiteral("Stop"), QStringLiteral("stop.fill"), controls);
    m_stop->setMinimumWidth(90);
    m_stop->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    connect(m_stop, &QPushButton::clicked, &m_recorder, &MeetingRecorder::stop);
    row->addWidget(m_stop);
    column->addWidget(controls);
    return page;
}

QWidget* MeetingRecorderView::makeFilePage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    column->addStretch(1);
    m_fileProgress = new QProgressBar(page);
    // A thousand steps let a long file's progress move smoothly; render() scales the fraction, so
    // 0.425 becomes 425.
    m_fileProgress->setRange(0, 1000);
    m_fileProgress->setTextVisible(false);
    m_fileProgress->setAccessibleName(QStringLiteral("Transcription progress"));
    addCapped(column, m_fileProgress, 320);
    m_fileProgressText = textLabel(QString(), page);
    m_fileProgressText->setAlignment(Qt::AlignCenter);
    m_fileProgressText->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_fileProgressText);
    auto* caption = textLabel(QStringLiteral("Long recordings take a few minutes. You can keep using Pellora AI meanwhile."),
                              page, 0.85);
    caption->setAlignment(Qt::AlignCenter);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    auto* cancel = button(QStringLiteral("Cancel"), QStringLiteral("xmark"), page);
    // Cancelling discards at once, without the confirmation that the Discard buttons on the live
    // and review pages ask for.
    connect(cancel, &QPushButton::clicked, &m_recorder, &MeetingRecorder::discard);
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* MeetingRecorderView::makeReviewPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_reviewList = transcriptList(&m_reviewRows, QStringLiteral("Transcript"), page);
    column->addWidget(m_reviewList, 1);
    column->addWidget(horizontalDivider(page));
    auto* controls = new QWidget(page);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* discard = button(QStringLiteral("Discard"), QStringLiteral("trash"), controls);
    connect(discard, &QPushButton::clicked, this, &MeetingRecorderView::confirmDiscard);
    row->addWidget(discard);
    row->addStretch(1);
    m_passages = textLabel(QString(), controls, 0.95);
    m_passages->setWordWrap(false);
    m_passages->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_passages);
    m_save = button(QStringLiteral("Save as Meeting Minutes"), QStringLiteral("doc.text"), controls);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &MeetingRecorderView::save);
    row->addWidget(m_save);
    column->addWidget(controls);
    return page;
}

// Brings every page up to date, the hidden ones included, so callers need not know what changed
// and may call it as often as they like. What to show is decided in MeetingRecorderDisplay; a new
// condition belongs in the Situation, and this method only copies the result into the widgets.
void MeetingRecorderView::render()
{
    MeetingRecorderDisplay::Situation situation;
    situation.state = m_recorder.state();
    situation.hasCompletedTranscript = m_recorder.completedTranscript().has_value();
    situation.isModelReady = m_modelReady;
    situation.soundServerAvailable = m_soundServer;
    situation.savedNoteTitle = m_savedNoteTitle;
    situation.savedNoteNotWritten = m_savedNoteNotWritten;
    situation.elapsed = m_recorder.elapsed();
    situation.pendingChunks = m_recorder.pendingChunks();
    situation.entryCount = int(m_recorder.entries().size());
    const MeetingRecorderDisplay display = MeetingRecorderDisplay::of(situation);
    using Area = MeetingRecorderDisplay::Area;
    using Status = MeetingRecorderDisplay::HeaderStatus;

    m_title->setEnabled(display.titleEditable);
    m_status->setText(display.headerText);
    m_status->setVisible(display.headerStatus != Status::none);
    if (display.headerStatus == Status::recording) {
        m_status->setForegroundRole(QPalette::WindowText);
        setColor(m_status, QColor(0xE5, 0x39, 0x35));
        m_status->setAccessibleName(QStringLiteral("Recording in progress"));
    } else {
        // The default palette removes the red set for recording, so the label inherits its colours
        // again.
        m_status->setPalette(QPalette());
        m_status->setForegroundRole(QPalette::PlaceholderText);
        m_status->setAccessibleName(display.headerText);
    }
    // The "Recording" symbol pulses, unless the desktop asks for stillness.
    const bool pulses = display.headerStatus == Status::recording && !m_reduceMotion;
    // Starting a running QTimer begins its interval anew. Renders that come faster than every 600
    // ms would then keep it from ever firing, so it is started only when idle.
    if (pulses && !m_pulse->isActive())
        m_pulse->start();
    // The dim flag is cleared before the symbol is drawn below; otherwise a pulse stopped in its
    // dim half would leave the symbol faded.
    if (!pulses) {
        m_pulse->stop();
        m_pulseDim = false;
    }
    renderStatusSymbol();
    m_statusSpinner->setVisible(display.headerStatus == Status::starting || display.headerStatus == Status::finishing);
    m_elapsed->setText(display.elapsedText);
    m_elapsed->setVisible(!display.elapsedText.isEmpty());

    QWidget* page = m_startPage;
    switch (display.area) {
    case Area::start: page = m_startPage; break;
    case Area::live: page = m_livePage; break;
    case Area::fileTranscription: page = m_filePage; break;
    case Area::review: page = m_reviewPage; break;
    }
    m_pages->setCurrentWidget(page);

    // Heard as what failed and the message it shows ("Recording failed: No microphone was found.").
    showLabelledValue(*m_failure, display.failureNoticeName, display.failureNotice.value_or(QString()));
    m_failure->setVisible(display.failureNotice.has_value());
    m_failure->parentWidget()->setVisible(display.failureNotice.has_value()); // its width cap
    m_saved->setText(display.savedNotice.value_or(QString()));
    m_saved->setVisible(display.savedNotice.has_value());
    m_warning->setText(display.warning.value_or(QString()));
    m_warning->setVisible(display.warning.has_value());
    m_start->setEnabled(display.startEnabled);
    m_transcribe->setEnabled(display.transcribeEnabled);

    // Levels come straight from the recorder and do not pass through the Situation, as nothing
    // else on show depends on them.
    m_microphoneMeter->setLevel(m_recorder.microphoneLevel());
    m_systemMeter->setLevel(m_recorder.systemLevel());
    m_transcribing->setVisible(display.showsTranscribing);
    m_liveDiscard->setEnabled(display.discardEnabled);
    m_pause->setVisible(!display.showsResume);
    m_pause->setEnabled(display.pauseEnabled);
    m_resume->setVisible(display.showsResume);
    m_stop->setEnabled(display.stopEnabled);
    // One item means the list is empty: renderEntries() then adds a lone placeholder, while even a
    // single entry gives two items, its row and the stretch. The placeholder's wording depends on
    // the state, so it is set here on each render.
    if (m_liveRows->count() == 1) {
        if (auto* empty = qobject_cast<QLabel*>(m_liveRows->itemAt(0)->widget()))
            empty->setText(display.emptyListText);
    }

    m_fileProgress->setValue(int(display.progress * 1000));
    m_fileProgressText->setText(display.progressText);

    m_passages->setText(display.passageCount);
}

// Rebuilds the rows of both lists from the recorder's entries, in order of time, and scrolls to
// the latest one when their number has changed. Row pointers do not survive a call, so nothing may
// keep one without a guard.
void MeetingRecorderView::renderEntries()
{
    const QList<TranscriptEntry>& entries = m_recorder.entries();
    QList<TranscriptEntry> sorted = entries;
    // Entries are not taken to arrive in order of time. The sort works on a copy and is stable, so
    // entries with the same time keep the order in which the recorder holds them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TranscriptEntry& a, const TranscriptEntry& b) { return a.time < b.time; });
    // "Newest" goes by time, not by arrival: with times 12, 30 and 18 it is the entry at 30,
    // although 18 came last. The id is kept because the rows are built from the sorted copy. The
    // empty case is split off since max_element would return end(), which must not be
    // dereferenced.
    const QUuid newest = entries.isEmpty() ? QUuid()
                                           : std::max_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                                                 return a.time < b.time;
                                             })->id;
    for (auto [list, rows, emptyText] : {std::tuple{m_liveList, m_liveRows, QStringLiteral("Paused.")},
                                         std::tuple{m_reviewList, m_reviewRows,
                                                    QStringLiteral("No speech was recognised in this recording.")}}) {
        // takeAt() hands the item to the caller, and deleting the item does not delete its widget,
        // so both are deleted. The stretch at the end has no widget, and deleting null does
        // nothing. A row's labels are its children and go with it.
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QWidget* content = list->widget();
        // The placeholder must stay the only item, without a stretch, because render() recognises
        // the empty live list by a count of one.
        if (sorted.isEmpty()) {
            auto* empty = textLabel(emptyText, content);
            empty->setAlignment(Qt::AlignCenter);
            empty->setMinimumHeight(120);
            empty->setForegroundRole(QPalette::PlaceholderText);
            rows->addWidget(empty);
            continue;
        }
        QWidget* newestRow = nullptr;
        for (const TranscriptEntry& entry : sorted) {
            auto* row = new QWidget(content);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            auto* stamp = textLabel(entry.formatTimestamp(), row, 0.85);
            // A fixed width makes the texts of all rows begin at the same place, whether the stamp
            // reads "01:15" or "1:02:05".
            stamp->setFixedWidth(52);
            stamp->setAlignment(Qt::AlignRight | Qt::AlignTop);
            stamp->setForegroundRole(QPalette::PlaceholderText);
            line->addWidget(stamp, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            auto* speaker = textLabel(rawValue(entry.speaker), row, 0.85, true);
            if (entry.speaker == TranscriptSpeaker::you)
                speaker->setForegroundRole(QPalette::Highlight);
            else
                speaker->setForegroundRole(QPalette::PlaceholderText);
            texts->addWidget(speaker);
            auto* text = textLabel(entry.text, row);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            text->setAccessibleName(rawValue(entry.speaker) + QStringLiteral(" at ") + entry.formatTimestamp());
            texts->addWidget(text);
            line->addLayout(texts, 1);
            rows->addWidget(row);
            // Matched by id, since several entries may have the same time.
            if (entry.id == newest)
                newestRow = row;
        }
        // The stretch takes up the spare height, so a few rows stay together at the top instead of
        // spreading over the page.
        rows->addStretch(1);
        // A new entry scrolls the list to the one that came latest in time.
        if (newestRow && m_shownEntryCount >= 0 && m_shownEntryCount != entries.size()) {
            // The new rows have no final geometry until the layout has run, so scrolling waits for
            // the next turn of the event loop. Another rebuild may delete the row before then,
            // which the QPointer detects; with the list as context, the call is dropped if the
            // list itself goes first.
            QTimer::singleShot(0, list, [list, newestRow = QPointer<QWidget>(newestRow)] {
                if (newestRow)
                    list->ensureWidgetVisible(newestRow, 0, 0);
            });
        }
    }
    // Updated only after the loop, because both lists compare against the previous count. The
    // render comes last so that it can put the right wording into a new placeholder.
    m_shownEntryCount = entries.size();
    render();
}

// Return acts on the start and review pages only; on the live and file pages it does nothing, so
// it cannot stop or cancel a run. Going through click() runs the same handlers as the mouse.
void MeetingRecorderView::activateDefaultAction()
{
    QPushButton* action = nullptr;
    if (m_pages->currentWidget() == m_startPage)
        action = m_start;
    else if (m_pages->currentWidget() == m_reviewPage)
        action = m_save;
    if (action && action->isEnabled())
        action->click();
}

// Used by the live and review pages. The dialog is opened without blocking, so this method returns
// at once and the recorder's signals are still handled while the question is on show.
void MeetingRecorderView::confirmDiscard()
{
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard this recording?"),
                                   QStringLiteral("Discard this recording?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("discardConfirmation"));
    dialog->setInformativeText(QStringLiteral("The transcript so far will be lost."));
    QPushButton* discard = dialog->addButton(QStringLiteral("Discard Recording"), QMessageBox::DestructiveRole);
    // As the only button with the reject role, "Keep" is also what Escape chooses, so dismissing
    // the dialog loses nothing.
    dialog->addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, discard](QAbstractButton* clicked) {
        if (clicked == discard)
            m_recorder.discard();
    });
    dialog->open();
}

// Asks for a file and passes its path to the recorder. The answer arrives through a callback,
// possibly long after this method has returned.
void MeetingRecorderView::pickAndTranscribe()
{
    // The callback may outlive the view, so it holds a QPointer and does nothing once the view is
    // gone. An empty path, meaning no file was chosen, is ignored as well.
    QPointer<MeetingRecorderView> view(this);
    auto transcribe = [view](const QString& path) {
        // The recorder repeats the state guard: the picker may have stayed open while a recording started.
        if (view && !path.isEmpty())
            view->m_recorder.transcribeFile(path);
    };
    // A picker supplied by the environment replaces the dialog but gets the same callback, so the
    // checks on view and path hold for both ways.
    if (m_environment.pickFile) {
        m_environment.pickFile(std::move(transcribe));
        return;
    }
    auto* picker = new QFileDialog(this, QStringLiteral("Transcribe a Recording"), QString(), recordingFileFilter());
    picker->setFileMode(QFileDialog::ExistingFile);
    openFileDialog(picker, std::move(transcribe));
}

// Turns the finished transcript into a note, shows the outcome and asks for the note to be opened.
// When the recorder returns no note, the fields of an earlier save stay as they are and nothing is
// posted.
void MeetingRecorderView::save()
{
    QString notWritten;
    Note* note = m_recorder.saveAsNote(m_context, &notWritten);
    if (!note)
        return;
    // A note the store has not written yet is kept and listed all the same: it opens, and the
    // store's sentence shows in place of "Saved".
    m_savedNote = note;
    // The title is copied, so the notice on the start page does not depend on the note staying
    // alive.
    m_savedNoteTitle = note->displayTitle();
    // An empty message means the note was written. Any other text is kept until didSave finds the
    // note stored or forgetSavedNote() clears it.
    m_savedNoteNotWritten = notWritten.isEmpty() ? std::nullopt : std::optional(notWritten);
    // The id is taken before anything else runs, and the post comes last, so this view is already
    // up to date when observers react to it.
    const QString id = note->id();
    render();
    NotificationCenter::shared().post(QString(NotificationName::openNote), id);
}

// Clears all three fields together, since the title and the message describe the same note. It
// does not render; the notice goes with the next render().
void MeetingRecorderView::forgetSavedNote()
{
    m_savedNote.clear();
    m_savedNoteTitle.reset();
    m_savedNoteNotWritten.reset();
}

} // namespace pellora
