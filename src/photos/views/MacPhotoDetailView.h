#pragma once

#include "store/PhotoAttachment.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTextBrowser;

namespace pellora {

// The sheet that shows one photo at full size beside its recognised text, with the confidence,
// the progress of a run still under way, or why there is no text. Follows the photo's changes
// while open, so a run that ends updates it. "Done" closes it.
class MacPhotoDetailView : public QDialog {
    Q_OBJECT
public:
    explicit MacPhotoDetailView(PhotoAttachment& photo, QWidget* parent = nullptr);

    QPushButton* copyTextButton() const { return m_copyText; }
    QPushButton* doneButton() const { return m_done; }
    // What the text pane shows now: the status sentence, or the confidence line and the text.
    QString shownStatusText() const;
    QString shownConfidenceLine() const;
    QString shownText() const;
    bool showsImage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshImage();
    void fitImage();
    void refreshText();

    QPointer<PhotoAttachment> m_photo;
    QPushButton* m_copyText;
    QPushButton* m_done;
    QLabel* m_image; // the photo fitted to the pane's width
    QWidget* m_imagePlaceholder;
    QScrollArea* m_imageScroll;
    QStackedWidget* m_result;
    QLabel* m_statusIcon;
    QLabel* m_status;
    QWidget* m_spinner;
    QLabel* m_confidence;
    QTextBrowser* m_text;
    QImage m_full;
};

} // namespace pellora
