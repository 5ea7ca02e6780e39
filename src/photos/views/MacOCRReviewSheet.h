#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pellora {

// The review of a captured image's text: the image and the keep-photo switch on the left, the
// editable text (or "No text was found in this image.") with its confidence on the right.
// "Add to Note" (Ctrl+Return) hands the edited text and the switch on; "Cancel" (Escape) hands
// nothing on. Either closes the sheet.
class MacOCRReviewSheet : public QDialog {
    Q_OBJECT
public:
    using ConfirmAction = std::function<void(const QString& text, bool keepPhoto)>;

    MacOCRReviewSheet(const std::optional<QImage>& image, const QString& extractedText, double confidence,
                      bool keepPhoto, ConfirmAction onConfirm, std::function<void()> onCancel,
                      QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QCheckBox* keepPhotoSwitch() const { return m_keepPhoto; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The confidence badge; none when the recognition reported no confidence.
    QLabel* confidenceBadge() const { return m_badge; }
    QLabel* placeholder() const { return m_placeholder; }

    // Escape and closing the window count as Cancel.
    void reject() override;

private:
    void confirm();

    ConfirmAction m_onConfirm;
    std::function<void()> m_onCancel;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_placeholder = nullptr;
    QCheckBox* m_keepPhoto;
    QPushButton* m_add;
    QPushButton* m_cancel;
    QLabel* m_badge = nullptr;
    bool m_answered = false;
};

} // namespace pellora
