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
// while open, so a run that ends updates it. "Done" closes it. The photo is decoded on a worker
// at the width it is shown (again when the pane grows past it), behind a placeholder until then.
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
    // True while the photo is being decoded (behind the placeholder, or a sharper one behind
    // the smaller one shown).
    bool isLoadingImage() const { return m_loadingImage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshImage();
    void decodeImage(int width);
    void showDecodedImage(const QImage& image, bool scaledDown);
    void showPlaceholder(const QString& text);
    void fitImage();
    int imageWidth() const;
    void refreshText();

    QPointer<PhotoAttachment> m_photo;
    QPushButton* m_copyText;
    QPushButton* m_done;
    QLabel* m_image; // the photo fitted to the pane's width
    QWidget* m_imagePlaceholder;
    QLabel* m_placeholderText;
    QScrollArea* m_imageScroll;
    QStackedWidget* m_result;
    QLabel* m_statusIcon;
    QLabel* m_status;
    QWidget* m_spinner;
    QLabel* m_confidence;
    QTextBrowser* m_text;
    QImage m_full;         // decoded at most as wide as shown
    bool m_fullScaledDown = false; // narrower than the stored photo
    QByteArray m_imageBytes;
    bool m_loadingImage = false;
    int m_decodingWidth = 0; // the width the decode under way was asked for
    quint64 m_imageRead = 0; // counts the decodes; only the last one's image is shown
};

} // namespace pellora
