#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace pellora {

class LevelMeter;
class MeetingRecorder;
class ModelContext;
class Note;

// The content of the "Meeting Recorder" window: a header with the meeting's title and the
// recorder's status, and below it the start, live, file-transcription or review view (decided
// by MeetingRecorderDisplay). Every button calls the recorder; the view keeps only the note
// saved last, for the notice in the start view.
class MeetingRecorderView : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        std::function<bool()> isModelReady;         // looked up again each time the window shows
        std::function<bool()> soundServerAvailable; // likewise; empty: PulseAudio's answer
        // Hands the chosen file (empty: cancelled) to `chosen` whenever the user answers; empty: the
        // file-open dialog, which is the window's own and never waited for.
        std::function<void(std::function<void(const QString& path)> chosen)> pickFile;
        // Calls `changed` (in the receiver's thread, while the receiver lives) whenever the speech
        // model's readiness changes, so a model downloaded meanwhile enables the buttons at once.
        std::function<void(QObject* receiver, std::function<void()> changed)> observeModelReady;
    };

    MeetingRecorderView(MeetingRecorder& recorder, ModelContext& context, Environment environment,
                        QWidget* parent = nullptr);
    ~MeetingRecorderView() override;

    // Checks the model and the sound server again and redraws.
    void refreshEnvironment();
    // The desktop's reduce-motion setting: the "Recording" symbol stops pulsing.
    void setReduceMotion(bool reduce);
    bool isStatusPulsing() const;
    // The file picker's filter: every format the decoder opens, then all files.
    static QString recordingFileFilter();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeStartPage();
    QWidget* makeLivePage();
    QWidget* makeFilePage();
    QWidget* makeReviewPage();
    void render();
    void renderEntries();
    void renderStatusSymbol();
    void activateDefaultAction();
    void confirmDiscard();
    void pickAndTranscribe();
    void save();
    void forgetSavedNote();

    MeetingRecorder& m_recorder;
    ModelContext& m_context;
    Environment m_environment;
    bool m_modelReady = false;
    bool m_soundServer = true;
    QPointer<Note> m_savedNote;
    std::optional<QString> m_savedNoteTitle;
    std::optional<QString> m_savedNoteNotWritten; // the store's sentence
    qsizetype m_shownEntryCount = -1;

    QLineEdit* m_title = nullptr;
    bool m_reduceMotion = false;
    bool m_pulseDim = false;
    QTimer* m_pulse = nullptr;
    QLabel* m_statusSymbol = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_elapsed = nullptr;
    QProgressBar* m_statusSpinner = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_startPage = nullptr;
    QWidget* m_livePage = nullptr;
    QWidget* m_filePage = nullptr;
    QWidget* m_reviewPage = nullptr;

    QLabel* m_failure = nullptr;
    QLabel* m_saved = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_transcribe = nullptr;

    LevelMeter* m_microphoneMeter = nullptr;
    LevelMeter* m_systemMeter = nullptr;
    QWidget* m_transcribing = nullptr;
    QScrollArea* m_liveList = nullptr;
    QVBoxLayout* m_liveRows = nullptr;
    QPushButton* m_liveDiscard = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_stop = nullptr;

    QProgressBar* m_fileProgress = nullptr;
    QLabel* m_fileProgressText = nullptr;

    QScrollArea* m_reviewList = nullptr;
    QVBoxLayout* m_reviewRows = nullptr;
    QLabel* m_passages = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace pellora
