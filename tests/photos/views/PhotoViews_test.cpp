/*
 * Exercises the photo widgets against real store records: grid, thumbnail badge, detail sheet,
 * review sheet, import button, pending grid and capture card. Records and pending lists are
 * changed directly, and the widgets are expected to follow without being set up again. Image
 * decoding and recognition finish later, so tests pump events until a condition holds before they
 * look at the result. Callbacks given to the widgets write into local variables, which is how the
 * tests see what was handed on. Screenshots are written only when a folder is configured.
 */
#include "photos/OCRCaptureModel.h"
#include "photos/PendingPhotoList.h"
#include "photos/PhotoProcessing.h"
#include "photos/PhotoTestSupport.h"
#include "photos/views/MacOCRCaptureView.h"
#include "photos/views/MacOCRReviewSheet.h"
#include "photos/views/MacOCRStatusBadge.h"
#include "photos/views/MacPendingPhotosGrid.h"
#include "photos/views/MacPhotoAttachmentGridView.h"
#include "photos/views/MacPhotoDetailView.h"
#include "photos/views/MacPhotoImportButton.h"
#include "photos/views/MacPhotoThumbnailView.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace pellora {
namespace {

// The members depend on their order: the container gives the context, and the context takes the
// note that the photos are attached to.
class PhotoViewsTest : public testing::Test {
protected:
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("Note with photos")));

    // Inserts a photo with stored-size and thumbnail JPEGs, made with the same helpers and quality
    // constants that photos/PhotoProcessing.h offers. Nothing is saved, and the context owns the
    // record. With withImages false both images stay absent, which is how tests reach the
    // placeholders.
    PhotoAttachment* photo(qint64 sortOrder, const QString& status = QStringLiteral("pending"),
                           const QString& text = {}, double confidence = 0.0, bool withImages = true)
    {
        std::optional<QByteArray> image;
        std::optional<QByteArray> thumbnail;
        if (withImages) {
            const QImage picture = test::renderTextImage({ QStringLiteral("Invoice 2024"), QStringLiteral("Total due 42.50") },
                                                         QSize(900, 600), 56);
            image = jpegData(picture, storedImageQuality);
            thumbnail = jpegData(downscaledImage(picture, thumbnailMaxDimension), thumbnailQuality);
        }
        auto* created = context.insert(std::make_unique<PhotoAttachment>(image, thumbnail, sortOrder, note));
        created->setOcrStatus(status);
        created->setOcrText(text);
        created->setOcrConfidence(confidence);
        return created;
    }

    static QStringList actionTitles(const QMenu& menu)
    {
        QStringList titles;
        for (const QAction* action : menu.actions())
            titles.append(action->text());
        return titles;
    }

    // Saves a picture of the widget where PELLORA_SCREENSHOT_DIR points, for people to look at.
    static void keepScreenshot(QWidget& widget, const QString& name)
    {
        // Unset in an ordinary run, so the tests then write no pictures at all.
        const QString folder = qEnvironmentVariable("PELLORA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        widget.grab().save(QDir(folder).filePath(name));
    }
};

TEST_F(PhotoViewsTest, TheGridShowsNothingWithoutPhotosAndOrdersCellsBySortOrder)
{
    MacPhotoAttachmentGridView grid;
    grid.setPhotos({});
    EXPECT_TRUE(grid.cells().isEmpty());
    EXPECT_TRUE(grid.isHidden());

    PhotoAttachment* a = photo(2);
    PhotoAttachment* zero = photo(0);
    PhotoAttachment* b = photo(2);
    PhotoAttachment* one = photo(1);
    // Passed out of order and with a tie: a and b both have sort order 2. They must keep the order
    // in which they were passed, so the cells come out as zero, one, a, b.
    grid.setPhotos({ a, zero, b, one });
    ASSERT_EQ(grid.cells().size(), 4);
    EXPECT_EQ(grid.cells()[0]->photo(), zero);
    EXPECT_EQ(grid.cells()[1]->photo(), one);
    EXPECT_EQ(grid.cells()[2]->photo(), a);
    EXPECT_EQ(grid.cells()[3]->photo(), b);
}

TEST_F(PhotoViewsTest, TheContextMenuDeletesAtOnceAndCopiesTheText)
{
    PhotoAttachment* read = photo(0, QStringLiteral("completed"), QStringLiteral("Invoice 2024\nTotal due 42.50"), 0.9);
    PhotoAttachment* unread = photo(1);
    MacPhotoAttachmentGridView grid;
    std::vector<PhotoAttachment*> deleted;
    // Setting this callback is what brings "Delete Photo" into the menu; the read-only grid
    // further down has none and offers no deletion.
    grid.setOnDelete([&deleted](PhotoAttachment& p) { deleted.push_back(&p); });
    grid.setPhotos({ read, unread });

    // The caller owns the menu that createContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> full(grid.createContextMenu(*read));
    EXPECT_EQ(actionTitles(*full), (QStringList { QStringLiteral("Delete Photo"), QStringLiteral("Copy Text") }));
    // Actions are picked by position, which the title check just above has pinned: 0 deletes, 1
    // copies.
    full->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Invoice 2024\nTotal due 42.50"));
    full->actions()[0]->trigger();
    EXPECT_EQ(deleted, std::vector<PhotoAttachment*> { read }) << "no confirmation in between";

    std::unique_ptr<QMenu> deleteOnly(grid.createContextMenu(*unread));
    EXPECT_EQ(actionTitles(*deleteOnly), QStringList { QStringLiteral("Delete Photo") });

    MacPhotoAttachmentGridView readOnly;
    readOnly.setPhotos({ unread });
    // No delete callback and no recognised text leave an empty menu, not a null one, so a caller
    // has to check for actions before showing it.
    std::unique_ptr<QMenu> none(readOnly.createContextMenu(*unread));
    EXPECT_TRUE(none->actions().isEmpty());
    std::unique_ptr<QMenu> copyOnly(readOnly.createContextMenu(*read));
    EXPECT_EQ(actionTitles(*copyOnly), QStringList { QStringLiteral("Copy Text") });
}

TEST_F(PhotoViewsTest, ACellOpensItsPhotoByClickOrKeyboardAndNamesItselfForAssistiveTechnology)
{
    PhotoAttachment* read = photo(0, QStringLiteral("completed"), QStringLiteral("Receipt"), 0.9);
    PhotoAttachment* unread = photo(1);
    MacPhotoAttachmentGridView grid;
    PhotoAttachment* opened = nullptr;
    grid.setOnTap([&opened](PhotoAttachment& p) { opened = &p; });
    grid.setPhotos({ read, unread });
    grid.resize(400, 300);
    // The cells need to be laid out and visible before they can take a click or the keyboard
    // focus.
    grid.show();
    QTest::mouseClick(grid.cells()[1], Qt::LeftButton);
    EXPECT_EQ(opened, unread);
    grid.cells()[0]->setFocus();
    QTest::keyClick(grid.cells()[0], Qt::Key_Space);
    EXPECT_EQ(opened, read);
    EXPECT_EQ(grid.cells()[0]->accessibleName(), QStringLiteral("Photo with recognised text"));
    EXPECT_EQ(grid.cells()[1]->accessibleName(), QStringLiteral("Photo"));
    EXPECT_EQ(grid.cells()[1]->accessibleDescription(), QStringLiteral("Opens the photo"));
    // setPhotos is not called again: the existing cell has to pick up the change from the record
    // and update its spoken name.
    unread->setOcrStatus(QStringLiteral("completed"));
    unread->setOcrText(QStringLiteral("Now read"));
    EXPECT_EQ(grid.cells()[1]->accessibleName(), QStringLiteral("Photo with recognised text"));
}

TEST_F(PhotoViewsTest, TheBadgeFollowsThePhotosStatus)
{
    PhotoAttachment* p = photo(0, QStringLiteral("pending"), {}, 0, false);
    MacPhotoThumbnailView thumbnail(p);
    // Needed for the isVisible checks below, which are true only when the widget's window is shown
    // too.
    thumbnail.show();
    EXPECT_TRUE(thumbnail.showsPlaceholder());
    EXPECT_TRUE(thumbnail.badge()->isHidden());
    // Each status with the name a screen reader hears. Pending is missing because it shows no
    // badge, as checked above.
    const std::pair<const char*, const char*> cases[] = {
        { "processing", "Recognising text" },
        { "completed", "Text recognised" },
        { "failed", "Text recognition failed" },
    };
    for (const auto& [status, name] : cases) {
        p->setOcrStatus(QString::fromUtf8(status));
        EXPECT_TRUE(thumbnail.badge()->isVisible()) << status;
        EXPECT_EQ(thumbnail.badge()->accessibleName(), QString::fromUtf8(name));
    }
    // An unknown status is treated like pending: the badge disappears instead of keeping the one
    // for "failed".
    p->setOcrStatus(QStringLiteral("garbled"));
    EXPECT_TRUE(thumbnail.badge()->isHidden());
    EXPECT_FALSE(MacPhotoThumbnailView(photo(1)).showsPlaceholder());
}

TEST_F(PhotoViewsTest, TheDetailSheetShowsTheResultOfEachStatusAndFollowsARunningRecognition)
{
    PhotoAttachment* p = photo(0, QStringLiteral("processing"));
    MacPhotoDetailView detail(*p);
    detail.show();
    // The picture is decoded in the background, so it appears only after events have been
    // processed.
    EXPECT_TRUE(test::processEventsUntil([&detail] { return detail.showsImage(); }));
    EXPECT_EQ(detail.shownStatusText(), QStringLiteral("Extracting text..."));
    EXPECT_TRUE(detail.copyTextButton()->isHidden());

    p->setOcrText(QStringLiteral("Invoice 2024"));
    p->setOcrConfidence(0.57);
    p->setOcrStatus(QStringLiteral("completed"));
    // 0.57 * 100 comes out just under 57 in binary floating point, so simply cutting off the
    // decimals would show 56%.
    EXPECT_EQ(detail.shownConfidenceLine(), QStringLiteral("57% confidence"));
    EXPECT_EQ(detail.shownText(), QStringLiteral("Invoice 2024"));
    EXPECT_TRUE(detail.copyTextButton()->isVisible());
    detail.copyTextButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Invoice 2024"));
    EXPECT_TRUE(detail.isVisible()) << "copying leaves the sheet open";

    // The status is still completed. An empty text alone switches the sheet to its "no text"
    // message and takes the copy button away.
    p->setOcrText(QString());
    EXPECT_EQ(detail.shownStatusText(), QStringLiteral("No text found in image"));
    EXPECT_TRUE(detail.copyTextButton()->isHidden());
    p->setOcrStatus(QStringLiteral("failed"));
    EXPECT_EQ(detail.shownStatusText(), QStringLiteral("Text extraction failed"));
    p->setOcrStatus(QStringLiteral("pending"));
    EXPECT_EQ(detail.shownStatusText(), QStringLiteral("Text extraction pending..."));

    detail.doneButton()->click();
    EXPECT_FALSE(detail.isVisible());

    MacPhotoDetailView withoutImage(*photo(1, QStringLiteral("pending"), {}, 0, false));
    EXPECT_FALSE(withoutImage.showsImage());
}

// Tells whether a label with exactly this text would be seen once root is shown. isVisibleTo skips
// labels that are hidden themselves or through a parent below root, so a leftover hidden message
// does not count.
bool showsLabel(QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root))
            return true;
    return false;
}

TEST_F(PhotoViewsTest, TheDetailSheetDecodesThePhotoBehindAPlaceholder)
{
    PhotoAttachment* p = photo(0, QStringLiteral("completed"), QStringLiteral("Invoice 2024"), 0.9);
    auto detail = std::make_unique<MacPhotoDetailView>(*p);
    detail->resize(820, 560);
    detail->show();
    // Decoded on a worker once shown: the placeholder says so meanwhile.
    EXPECT_FALSE(detail->showsImage());
    EXPECT_TRUE(showsLabel(*detail, QStringLiteral("Loading photo…")));
    keepScreenshot(*detail, QStringLiteral("photo-detail-loading.png"));
    // (A sharper decode may follow when the pane has grown meanwhile.)
    ASSERT_TRUE(test::processEventsUntil([&detail] { return detail->showsImage() && !detail->isLoadingImage(); }));
    EXPECT_FALSE(showsLabel(*detail, QStringLiteral("Loading photo…")));

    // A photo replaced while the first decode runs shows the second one only.
    p->setImageData(jpegData(test::renderTextImage({QStringLiteral("Receipt")}, QSize(600, 400), 40), storedImageQuality));
    EXPECT_TRUE(detail->isLoadingImage());
    // Taking the image away must end the loading state at once, although the decode begun by the
    // line before may still be running.
    p->setImageData(std::nullopt);
    EXPECT_FALSE(detail->isLoadingImage());
    // First the workers finish, then their queued results are delivered. Without both steps the
    // check below could pass merely because the late image had not arrived yet.
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QApplication::processEvents();
    EXPECT_FALSE(detail->showsImage()) << "the late image of the photo before is dropped";
    EXPECT_TRUE(showsLabel(*detail, QStringLiteral("Image not available")));

    // A sheet closed while its photo is decoded is never called.
    p->setImageData(jpegData(test::renderTextImage({QStringLiteral("Receipt")}, QSize(600, 400), 40), storedImageQuality));
    // Destroys the sheet right after a decode was started. No expectation follows: the test passes
    // if delivering the remaining events does not reach into the destroyed sheet.
    detail.reset();
    QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count()));
    QApplication::processEvents();
}

TEST_F(PhotoViewsTest, TheDetailSheetClosesOnlyByDoneAndFitsThePhotoToItsPane)
{
    MacPhotoDetailView detail(*photo(0, QStringLiteral("completed"), QStringLiteral("Invoice 2024"), 0.9));
    detail.resize(820, 560);
    detail.show();
    detail.activateWindow();
    // Key presses and focus need an active window, so the loop below would prove nothing without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&detail));
    ASSERT_TRUE(test::processEventsUntil([&detail] { return detail.showsImage(); }));
    // Return, Enter and Escape are what a plain QDialog reacts to by closing or pressing a default
    // button. They are tried with the focus on the sheet and on the Done button itself.
    for (QWidget* focus : {static_cast<QWidget*>(&detail), static_cast<QWidget*>(detail.doneButton())}) {
        focus->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(focus, key);
            EXPECT_TRUE(detail.isVisible()) << "key " << key << " closed the sheet";
        }
    }

    // The photo fills the pane's width, whatever the sheet's size, with transparent rounded corners.
    auto* image = detail.findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    // The label found above is just the first one. This loop replaces it with the one whose
    // accessible name is "Photo".
    for (QLabel* label : detail.findChildren<QLabel*>())
        if (label->accessibleName() == QLatin1String("Photo"))
            image = label;
    for (int width : {820, 1200}) {
        detail.resize(width, 560);
        // Lets the resize reach the image label, so that the pixmap read next belongs to the new
        // width.
        QApplication::processEvents();
        const QPixmap shown = image->pixmap();
        ASSERT_FALSE(shown.isNull());
        EXPECT_GT(shown.width(), 460) << "at a sheet " << width << " wide";
        // Tied to the pane and not to a fixed size, so it holds for both widths. The 40 leaves
        // room for margins.
        EXPECT_NEAR(shown.width(), image->parentWidget()->width(), 40);
        const QImage pixels = shown.toImage();
        // The corner pixel is fully transparent and the centre fully opaque, which is what
        // rounding the corners leaves behind.
        EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2).alpha(), 255);
    }
    detail.doneButton()->click();
    EXPECT_FALSE(detail.isVisible());

    // Without an image, the placeholder keeps the photo's 4:3 box.
    MacPhotoDetailView withoutImage(*photo(1, QStringLiteral("pending"), {}, 0, false));
    withoutImage.resize(820, 560);
    withoutImage.show();
    QApplication::processEvents();
    auto* box = withoutImage.findChild<QWidget*>(QStringLiteral("imagePlaceholder"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_GT(box->width(), 300);
    // The right-hand side is an integer division, so a width of 401 gives 300. The tolerance of 1
    // covers a box that rounds the other way.
    EXPECT_NEAR(box->height(), box->width() * 3 / 4, 1);
}

TEST_F(PhotoViewsTest, TheReviewSheetConfirmsTheEditedTextAndTheSwitch)
{
    QString handedText;
    // Optional, so that "not confirmed yet" can be told apart from "confirmed without keeping the
    // photo".
    std::optional<bool> handedKeep;
    int cancels = 0;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    MacOCRReviewSheet sheet(image, QStringLiteral("Recognised"), 0.876, false,
                            [&](const QString& text, bool keep) {
                                handedText = text;
                                handedKeep = keep;
                            },
                            [&cancels] { ++cancels; });
    sheet.show();
    ASSERT_NE(sheet.editor(), nullptr);
    EXPECT_EQ(sheet.placeholder(), nullptr);
    EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("Recognised"));
    ASSERT_NE(sheet.confidenceBadge(), nullptr);
    // 0.876 is cut down to 87 and not rounded up to 88, so the badge does not overstate the
    // confidence.
    EXPECT_EQ(sheet.confidenceBadge()->text(), QStringLiteral("87%"));
    sheet.editor()->setPlainText(QStringLiteral("Recognised, edited"));
    // The sheet was opened with the switch off, so the true received below must come from this
    // change and not from the starting value.
    sheet.keepPhotoSwitch()->setChecked(true);
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // A plain Return adds nothing, wherever the focus is; only Ctrl+Return does.
    for (QWidget* focus : {static_cast<QWidget*>(sheet.keepPhotoSwitch()), static_cast<QWidget*>(&sheet)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
    }
    EXPECT_FALSE(handedKeep.has_value());
    EXPECT_TRUE(sheet.isVisible());
    // Sent to the editor, where a plain Return would start a new line; with Ctrl it confirms and
    // closes the sheet.
    QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(handedText, QStringLiteral("Recognised, edited"));
    EXPECT_EQ(handedKeep, true);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(PhotoViewsTest, TheReviewSheetCancelsByButtonOrEscapeAndShowsAPlaceholderForNoText)
{
    // A fresh sheet for each way out, since cancelling closes it. Both ways must call the cancel
    // callback exactly once and never the confirm one.
    for (bool byEscape : { false, true }) {
        int confirms = 0;
        int cancels = 0;
        MacOCRReviewSheet sheet(std::nullopt, QString(), 0.0, true, [&confirms](const QString&, bool) { ++confirms; },
                                [&cancels] { ++cancels; });
        sheet.show();
        // Without text the sheet builds no editor at all, so code that uses editor() has to allow
        // for null. The badge is likewise missing at a confidence of 0.
        EXPECT_EQ(sheet.editor(), nullptr);
        ASSERT_NE(sheet.placeholder(), nullptr);
        EXPECT_EQ(sheet.placeholder()->text(), QStringLiteral("No text was found in this image."));
        EXPECT_EQ(sheet.confidenceBadge(), nullptr);
        if (byEscape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.cancelButton()->click();
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(confirms, 0);
        EXPECT_FALSE(sheet.isVisible());
    }
    // Text filtered away entirely but confidence reported: placeholder and badge together.
    MacOCRReviewSheet filtered(std::nullopt, QString(), 0.42, false, {}, {});
    EXPECT_NE(filtered.placeholder(), nullptr);
    ASSERT_NE(filtered.confidenceBadge(), nullptr);
    EXPECT_EQ(filtered.confidenceBadge()->text(), QStringLiteral("42%"));
}

TEST_F(PhotoViewsTest, TheImportButtonFillsOnlyTheRoomLeft)
{
    test::TemporaryFolder folder;
    QList<QUrl> urls;
    for (int i = 1; i <= 5; ++i) {
        const QString path = folder.filePath(QStringLiteral("%1.png").arg(i));
        // The first of the five files has an image's name but holds plain text, so it can be
        // rejected only once its contents are read.
        if (i == 1) {
            QFile notAnImage(path);
            ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
            notAnImage.write("plain text");
        } else {
            QImage image(50, 40, QImage::Format_RGB32);
            image.fill(Qt::green);
            ASSERT_TRUE(image.save(path));
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    PendingPhotoList pending;
    // Eight of ten places are taken before the import starts.
    pending.setPhotos(QList<PreparedPhoto>(8, preparePhoto(QImage(10, 10, QImage::Format_RGB32))));
    MacPhotoImportButton button(pending, 10);
    EXPECT_EQ(button.text(), QStringLiteral("Add Photos"));
    // Returns how many files were taken on, not how many became photos: 1.png and 2.png. The
    // places are given out before the files are read, so the unreadable 1.png uses one up and
    // 3.png does not move in. That makes 8 + 1 = 9 below.
    EXPECT_EQ(button.importSelectedImages(urls), 2) << "two places left";
    // The files are read in the background; the size and the notice are final once nothing is
    // loading.
    ASSERT_TRUE(test::processEventsUntil([&] { return pending.loadingCount() == 0; }));
    EXPECT_EQ(pending.size(), 9) << "the first file is no image";
    EXPECT_EQ(pending.photos().last().preview.size(), QSize(50, 40));
    EXPECT_EQ(pending.notice(), QStringLiteral("“1.png” wasn't added: it couldn't be read as an image."));

    pending.append(preparePhoto(QImage(10, 10, QImage::Format_RGB32)));
    // The list is full now, so no file is taken on, and the size stays at ten.
    EXPECT_EQ(button.importSelectedImages(urls), 0);
    EXPECT_EQ(pending.size(), 10);
    button.click();
    ASSERT_NE(button.panel(), nullptr) << "the dialog opens even with no room left";
    button.panel()->reject();
    EXPECT_EQ(pending.size(), 10);
}

TEST_F(PhotoViewsTest, AFileAcceptedInTheImportDialogIsAddedAfterTheButtonIsGone)
{
    // Qt's own dialog, accepted with a typed path; the inspector may have rebuilt (deleted) the
    // button meanwhile.
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("typed.png"));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    PendingPhotoList pending;
    auto button = std::make_unique<MacPhotoImportButton>(pending, 10);
    button->click();
    // Turns null if the dialog is destroyed. The dialog has to outlive its button for the steps
    // below, so a guarded pointer is used.
    const QPointer<QFileDialog> panel = button->panel();
    ASSERT_NE(panel, nullptr);
    // The button goes while its dialog is still open. From here the dialog must reach the pending
    // list without going through the button.
    button.reset();
    panel->selectFile(path);
    static_cast<QDialog*>(panel.data())->accept(); // QFileDialog hides accept()
    ASSERT_TRUE(test::processEventsUntil([&] { return pending.size() == 1; }));
    EXPECT_EQ(pending.photos().first().preview.size(), QSize(30, 20));
}

TEST_F(PhotoViewsTest, RemovingAPendingPhotoRenumbersTheRest)
{
    PendingPhotoList pending;
    QList<PreparedPhoto> images;
    // Three distinct colours, so that the test can tell which picture was removed and which ones
    // moved up.
    for (QColor color : { QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue) }) {
        QImage image(30, 30, QImage::Format_RGB32);
        image.fill(color);
        images.append(preparePhoto(image));
    }
    MacPendingPhotosGrid grid(pending);
    EXPECT_TRUE(grid.isHidden());
    pending.setPhotos(images);
    ASSERT_EQ(grid.removeButtons().size(), 3);
    EXPECT_EQ(grid.removeButtons()[2]->accessibleName(), QStringLiteral("Remove photo 3"));
    EXPECT_EQ(grid.removeButtons()[0]->toolTip(), QStringLiteral("Remove photo"));
    // Removes the green photo. Blue moves from index 2 to index 1, and its button must change from
    // "Remove photo 3" to "Remove photo 2".
    grid.removeButtons()[1]->click();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending.photos()[1].preview.pixelColor(0, 0), QColor(Qt::blue));
    // The buttons are fetched from the grid again after the removal instead of being kept from
    // before it.
    ASSERT_EQ(grid.removeButtons().size(), 2);
    EXPECT_EQ(grid.removeButtons()[0]->accessibleName(), QStringLiteral("Remove photo 1"));
    EXPECT_EQ(grid.removeButtons()[1]->accessibleName(), QStringLiteral("Remove photo 2"));
}

TEST_F(PhotoViewsTest, ThePendingPhotoRemoveSymbolIsAWhiteCrossOnRed)
{
    PendingPhotoList pending;
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    pending.setPhotos({ preparePhoto(image) });
    MacPendingPhotosGrid grid(pending);
    ASSERT_EQ(grid.removeButtons().size(), 1);
    const QToolButton* remove = grid.removeButtons().first();
    // Converted to a format with an alpha channel, as the loop below checks opacity as well as
    // colour.
    const QImage symbol = remove->icon().pixmap(remove->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    const int side = symbol.width();
    // The cross meets in the middle; the disc around it, well clear of the cross's arms, is red.
    const QColor middle = symbol.pixelColor(side / 2, side / 2);
    // The smallest of the three channels is above 220, so all of them are and the pixel is nearly
    // white.
    EXPECT_GT(qMin(middle.red(), qMin(middle.green(), middle.blue())), 220) << middle.name().toStdString();
    // Three points an eighth of the side in from the top, the left and the bottom edge, each on a
    // centre line. The cross runs along the diagonals and stays clear of them.
    for (const QPoint disc : { QPoint(side / 2, side / 8), QPoint(side / 8, side / 2), QPoint(side / 2, side - 1 - side / 8) }) {
        const QColor pixel = symbol.pixelColor(disc);
        EXPECT_GT(pixel.red(), 200) << pixel.name().toStdString();
        EXPECT_LT(qMax(pixel.green(), pixel.blue()), 100) << pixel.name().toStdString();
        EXPECT_EQ(pixel.alpha(), 255);
    }
}

TEST_F(PhotoViewsTest, TheCaptureReviewsAnImportedImageAndHandsItsTextToTheHost)
{
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(std::deque<RecognitionOutput> {
        test::recognised({ test::line(QStringLiteral("Whiteboard notes"), 0.9f) }) });
    OCRService service(recognizer);
    PendingPhotoList pending;
    OCRCaptureModel model(service, pending);
    // Text already in the model must survive: the recognised text is added after it with a blank
    // line between.
    model.setExtractedText(QStringLiteral("Already here"));
    MacOCRCaptureView view(model);
    view.show();
    EXPECT_TRUE(view.pendingSection()->isHidden());
    EXPECT_TRUE(view.progressRow()->isHidden());

    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("board.png"));
    ASSERT_TRUE(test::renderTextImage({ QStringLiteral("Whiteboard notes") }).save(path));
    // A screen reader meets the busy bar only while it shows, with its place on the screen.
    const auto busyBars = [&view] {
        QList<QRect> places;
        // Visits the accessibility tree below the view and collects the rectangle of each progress
        // bar. It is a std::function because the lambda has to call itself.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::ProgressBar)
                places.append(node->rect());
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i))
                    walk(child);
        };
        // Walks the tree afresh on every call, so each check sees the state at that moment.
        walk(QAccessible::queryAccessibleInterface(&view));
        return places;
    };
    EXPECT_TRUE(busyBars().isEmpty()) << "a hidden busy bar is in the tree";
    view.startOCRFromFile(path);
    // The busy row shows as soon as the import starts, before any event has been processed.
    EXPECT_TRUE(view.progressRow()->isVisible());
    ASSERT_EQ(busyBars().size(), 1);
    EXPECT_FALSE(busyBars().front().isEmpty());
    // The review sheet does not exist until the file has been read and recognised, so it is null
    // up to this point.
    ASSERT_TRUE(test::processEventsUntil([&] { return view.reviewSheet() != nullptr; }));
    MacOCRReviewSheet* sheet = view.reviewSheet();
    EXPECT_TRUE(view.progressRow()->isHidden());
    EXPECT_TRUE(busyBars().isEmpty()) << "the busy bar stays in the tree once hidden";
    ASSERT_NE(sheet->editor(), nullptr);
    EXPECT_EQ(sheet->editor()->toPlainText(), QStringLiteral("Whiteboard notes"));
    // With the switch on, confirming also puts the image on the pending list. That happens later
    // than the text, hence the wait for one photo below.
    sheet->keepPhotoSwitch()->setChecked(true);
    sheet->addButton()->click();
    EXPECT_EQ(model.extractedText(), QStringLiteral("Already here\n\nWhiteboard notes"));
    ASSERT_TRUE(test::processEventsUntil([&] { return pending.size() == 1; }));
    EXPECT_TRUE(view.pendingSection()->isVisible());
    EXPECT_EQ(view.pendingCaption()->text(), QStringLiteral("Photos to attach (1)"));
    pending.append(preparePhoto(QImage(20, 20, QImage::Format_RGB32)));
    pending.append(preparePhoto(QImage(20, 20, QImage::Format_RGB32)));
    // The caption counts along with the list and has to follow each append; clearing the list
    // hides the whole section.
    EXPECT_EQ(view.pendingCaption()->text(), QStringLiteral("Photos to attach (3)"));
    pending.clear();
    EXPECT_TRUE(view.pendingSection()->isHidden());

    view.startOCRFromFile(folder.filePath(QStringLiteral("missing.png")));
    // A file that cannot be read must still end the busy state, otherwise the capture would stay
    // blocked with nothing to review.
    EXPECT_TRUE(test::processEventsUntil([&] { return !model.isProcessingOCR(); }));
    EXPECT_EQ(view.reviewSheet(), nullptr) << "a file that is no image opens no review";
}

// In a column as narrow as the new-note sheet's side, the import card's caption wraps and shows
// every word, inside the card.
TEST_F(PhotoViewsTest, TheCaptureCardsCaptionShowsWholeInANarrowColumn)
{
    // The script is empty because this test looks at layout only and never starts a recognition.
    auto recognizer = std::make_shared<test::FakeTextRecognizer>(std::deque<RecognitionOutput> {});
    OCRService service(recognizer);
    PendingPhotoList pending;
    OCRCaptureModel model(service, pending);
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* view = new MacOCRCaptureView(model, &column);
    layout->addWidget(view);
    layout->addStretch(1);
    for (const int width : {200, 240, 320}) {
        SCOPED_TRACE(width);
        column.resize(width, 400);
        column.show();
        // Wrapping changes the caption's height, which can make the layout post further events, so
        // one round might measure an unfinished state.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QLabel* caption = nullptr;
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Select an image to extract text automatically"))
                caption = label;
        ASSERT_NE(caption, nullptr);
        const QRect room = caption->contentsRect();
        // Measures the wrapped text in the label's real width and a practically unlimited height.
        // The result is the room the words need, to compare with the room the label got.
        const QRect needed = caption->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10'000), Qt::TextWordWrap,
                                                                 caption->text());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height()) << "the caption's words are cut";
        const QWidget* card = caption->parentWidget();
        EXPECT_TRUE(card->rect().contains(caption->geometry())) << "the caption runs past its card";
        // The card's lower edge, expressed in the column's coordinates, must lie within the
        // column's 400 pixels of height.
        EXPECT_LE(card->mapTo(&column, QPoint(0, card->height())).y(), column.height());
    }
}

TEST_F(PhotoViewsTest, ScreenshotsOfTheGridWithEveryBadgeAndOfTheDetailSheet)
{
    PhotoAttachment* pending = photo(0, QStringLiteral("pending"));
    PhotoAttachment* processing = photo(1, QStringLiteral("processing"));
    PhotoAttachment* completed = photo(2, QStringLiteral("completed"), QStringLiteral("Invoice 2024\nTotal due 42.50"), 0.87);
    PhotoAttachment* failed = photo(3, QStringLiteral("failed"));
    MacPhotoAttachmentGridView grid;
    grid.setPhotos({ pending, processing, completed, failed });
    // The grid's height depends on how its cells wrap, so it is asked for the height that suits
    // 460 before it is shown.
    grid.resize(460, grid.heightForWidth(460));
    grid.show();
    ASSERT_EQ(grid.cells().size(), 4);
    // The pending photo has no badge; the other three each have one.
    EXPECT_EQ(grid.cells()[0]->thumbnail()->badge()->isVisible(), false);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(grid.cells()[i]->thumbnail()->badge()->isVisible());
    const QImage picture = grid.grab().toImage();
    // The completed photo's badge is green.
    const QPoint badgeCentre = grid.cells()[2]->mapTo(&grid, QPoint(100 - 6 - 10, 100 - 6 - 10));
    // Sampled 7 to the left of that centre, at x = 77 within the cell, and checked by ranges
    // instead of one exact colour.
    const QColor green = picture.pixelColor(badgeCentre + QPoint(-7, 0));
    EXPECT_GT(green.green(), 150);
    EXPECT_LT(green.red(), 120);
    keepScreenshot(grid, QStringLiteral("photo-grid.png"));

    MacPhotoDetailView detail(*completed);
    detail.show();
    // Waits for the decode, so that the screenshot shows the photo and not the loading
    // placeholder.
    EXPECT_TRUE(test::processEventsUntil([&detail] { return detail.showsImage(); }));
    EXPECT_EQ(detail.shownConfidenceLine(), QStringLiteral("87% confidence"));
    keepScreenshot(detail, QStringLiteral("photo-detail.png"));

    // Built only for its picture. The callbacks are empty because the sheet is neither confirmed
    // nor cancelled.
    MacOCRReviewSheet review(test::renderTextImage({ QStringLiteral("Whiteboard notes") }), QStringLiteral("Whiteboard notes"),
                             0.62, false, {}, {});
    review.show();
    keepScreenshot(review, QStringLiteral("ocr-review.png"));
}

} // namespace
} // namespace pellora
