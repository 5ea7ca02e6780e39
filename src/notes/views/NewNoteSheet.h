#pragma once

#include "notes/NewNoteSheetModel.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace pellora {

class MacFormattingToolbar;
class MacPendingPhotosGrid;
class MacRichTextEditor;
class MacRichTextEditorController;
class NewNoteColorSwatches;
class NewNoteTagsSection;
class OCRCaptureModel;
class OCRService;

// The sheet in which a new sticky note or new meeting minutes is written before anything is
// stored: title, formatting toolbar and editor on the left; text capture from an image, colour,
// tags, the pinned and starred switches and the images to attach on the right. Create hands
// the note and the images to the presenter and closes; Cancel (or Escape, or closing the
// window) closes at once when nothing would be lost, and otherwise asks "Discard this note?".
class NewNoteSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize fixedSheetSize {750, 550};

    // Without an OCR service the capture section says so and offers no import.
    NewNoteSheet(NoteType noteType, QStringList existingTags, NewNoteSheetModel::SaveHandler onSave,
                 OCRService* ocrService, QWidget* parent = nullptr);
    ~NewNoteSheet() override;

    NewNoteSheetModel& model() { return *m_model; }
    QLabel* header() const { return m_header; }
    QLineEdit* titleField() const { return m_title; }
    MacFormattingToolbar* toolbar() const { return m_toolbar; }
    MacRichTextEditor* editor() const { return m_editor; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }
    NewNoteColorSwatches* swatches() const { return m_swatches; }
    NewNoteTagsSection* tagsSection() const { return m_tags; }
    QCheckBox* pinnedSwitch() const { return m_pinned; }
    QCheckBox* starredSwitch() const { return m_starred; }
    OCRCaptureModel* captureModel() const { return m_capture; }

    // Cancel: closes, or asks first while something would be lost (without waiting for the
    // answer; the question is the sheet's own and goes with it).
    void cancel();
    // Escape and closing the window go through cancel().
    void reject() override;
    // Tests answer the discard question without a dialog, at once: true discards.
    void setDiscardConfirmer(std::function<bool()> confirm) { m_confirmDiscard = std::move(confirm); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildEditorColumn();
    QWidget* buildSideColumn(OCRService* ocrService);
    void askToDiscard();
    void closeDiscarding();
    void applyAction(FormattingAction action);
    void showBody();
    void showTint();
    void refreshButtons();
    void refreshPendingPhotos();

    NewNoteSheetModel* m_model;
    MacRichTextEditorController* m_controller;
    QLabel* m_header = nullptr;
    QLineEdit* m_title = nullptr;
    MacFormattingToolbar* m_toolbar = nullptr;
    MacRichTextEditor* m_editor = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    NewNoteColorSwatches* m_swatches = nullptr;
    NewNoteTagsSection* m_tags = nullptr;
    QCheckBox* m_pinned = nullptr;
    QCheckBox* m_starred = nullptr;
    QWidget* m_photosSection = nullptr;
    QLabel* m_photosStatus = nullptr;
    OCRCaptureModel* m_capture = nullptr;
    std::function<bool()> m_confirmDiscard;
    QPointer<QMessageBox> m_discardQuestion;
    bool m_titleFocused = false;
    bool m_showingBody = false;
    bool m_closing = false;
};

} // namespace pellora
