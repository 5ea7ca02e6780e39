// The note-list row as painted: heights follow the scale and the content, and with
// PELLORA_NOTEVIEWS_PNG_DIR set a list of sample rows is drawn at scale 1 and 2.
#include "notes/NoteRowThumbnails.h"
#include "notes/views/NoteRowDelegate.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/ImageBytes.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <set>

using namespace pellora;

namespace {

// A wide picture, 200 by 150, so the row has to fit something that is not square. The gradient
// makes a wrong crop or direction easy to see in the saved pictures.
QByteArray photoBytes()
{
    QImage image(200, 150, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(120, 180, 235));
    sky.setColorAt(1, QColor(70, 140, 60));
    painter.fillRect(image.rect(), sky);
    // The painter must be finished before the image is read for encoding.
    painter.end();
    return test::encodedImage(image, "JPEG", 60);
}

// The thumbnail cache belongs to the fixture and is handed to each delegate a test makes, so a
// photo decoded for one delegate is ready for the next. It is declared before any delegate exists
// and outlives those made inside a test.
struct Rows : ::testing::Test {
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();
    NoteRowThumbnails thumbnails;

    Note& note(const std::optional<QString>& title, const QString& body, const QString& color,
               const QStringList& tags = {}, NoteType type = NoteType::sticky)
    {
        return *context.insert(std::make_unique<Note>(body, title, color, tags, false, false, type));
    }

    // The tests pick these rows by index, so their order matters: 0 has marks, a long preview and
    // four tags, 1 is a checklist of minutes, 2 has photos, 3 has neither title nor body, and 4 is
    // indented. The inputs point at notes held by the context and are valid only while those notes
    // live.
    std::vector<NoteRowInputs> sample()
    {
        Note& pinned = note(QStringLiteral("Garden plan"), "Tomatoes along the south fence, beans by the shed, and "
                            "herbs in the pots by the kitchen door where they get the morning sun.", "#86efac",
                            {"garden", "spring", "home", "weekend"});
        pinned.setPinned(true);
        pinned.setStarred(true);
        Note& minutes = note(QStringLiteral("Weekly sync"), "☑ Release notes\n☐ Budget\n☐ Hiring", "#93c5fd",
                             {"work"}, NoteType::minutes);
        Note& photo = note(QStringLiteral("Receipt from the hardware store"), "Screws, hinges and paint", "#fdba74");
        context.insert(std::make_unique<PhotoAttachment>(std::nullopt, photoBytes(), 0, &photo));
        context.insert(std::make_unique<PhotoAttachment>(std::nullopt, photoBytes(), 1, &photo));
        Note& untitled = note(std::nullopt, "", "not a colour");
        Note& child = note(QStringLiteral("Seeds to order"), "Basil, coriander", "#86efac");
        std::vector<NoteRowInputs> rows {NoteRowContent::inputsFor(pinned), NoteRowContent::inputsFor(minutes), NoteRowContent::inputsFor(photo), NoteRowContent::inputsFor(untitled), NoteRowContent::inputsFor(child)};
        // The notes have no parent links in the store. The sub-note count and the indent are set
        // on the inputs alone, which is enough for measuring and painting.
        rows[1].childCount = 2;
        rows[4].depth = 1;
        return rows;
    }

    QImage draw(NoteRowDelegate& delegate, const std::vector<NoteRowInputs>& rows, int width)
    {
        // Thumbnails come from a worker: drawn once they have come.
        for (const NoteRowInputs& row : rows)
            thumbnails.thumbnailImage(*row.note);
        EXPECT_TRUE(test::processEventsUntil([&] { return thumbnails.pendingCount() == 0; }));
        const QFont font = QApplication::font();
        // Heights are added up first because the image must have its full size before painting
        // starts. Each row takes one extra pixel as a gap, and the 16 added to both sides of the
        // image leaves a margin of 8 all round.
        int height = 0;
        for (const NoteRowInputs& row : rows)
            height += delegate.noteRowHeight(row, width, font) + 1;
        QImage image(width + 16, height + 16, QImage::Format_ARGB32);
        image.fill(QApplication::palette().color(QPalette::Base));
        QPainter painter(&image);
        int y = 8;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int rowHeight = delegate.noteRowHeight(rows[i], width, font);
            // An indented row starts 20 pixels further right and is 20 narrower, so its right edge
            // lines up with the others: at width 320 it runs from 28 for 300 pixels instead of
            // from 8 for 320.
            const QRect rect(8 + (rows[i].depth > 0 ? 20 : 0), y, width - (rows[i].depth > 0 ? 20 : 0), rowHeight);
            if (i == 1) // the selected row
                painter.fillRect(rect, QApplication::palette().color(QPalette::Highlight));
            delegate.paintNoteRow(&painter, rect, rows[i], QApplication::palette(), i == 1, font);
            y += rowHeight + 1;
        }
        return image;
    }
};

} // namespace

TEST_F(Rows, HeightsFollowScaleAndContent)
{
    const std::vector<NoteRowInputs> rows = sample();
    NoteRowDelegate delegate(Qt::UserRole);
    delegate.setThumbnails(&thumbnails);
    const QFont font = QApplication::font();
    // The row without title and body is the baseline: it has no second line, so what the others
    // add can be measured against it.
    const int plain = delegate.noteRowHeight(rows[3], 320, font);
    const int withPreview = delegate.noteRowHeight(rows[1], 320, font);
    EXPECT_GT(withPreview, plain) << "a second line adds height";
    EXPECT_GE(delegate.noteRowHeight(rows[2], 320, font), 40 + 10) << "the thumbnail fits";
    delegate.setScale(2);
    // At twice the scale the row need only grow by more than half, not double exactly: a height of
    // 30 would have to pass 45. The thumbnail bound below does double, from 40 to 80, while the 10
    // around it is kept as a minimum.
    EXPECT_GT(delegate.noteRowHeight(rows[3], 320, font), plain * 3 / 2);
    EXPECT_GE(delegate.noteRowHeight(rows[2], 320, font), 80 + 10);

    const QImage image = draw(delegate, rows, 320);
    EXPECT_FALSE(image.isNull());
    // Without the variable the test only checks that painting gives an image. A second delegate is
    // needed for the other picture, because the first has been left at scale 2.
    if (const QByteArray dir = qgetenv("PELLORA_NOTEVIEWS_PNG_DIR"); !dir.isEmpty()) {
        NoteRowDelegate one(Qt::UserRole);
        one.setThumbnails(&thumbnails);
        draw(one, rows, 320).save(QDir(QString::fromLocal8Bit(dir)).filePath("note-rows-scale1.png"));
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath("note-rows-scale2.png"));
    }
}

// A view measures every row after each change of rows: a list of ten thousand notes keeps every
// row's wrapped texts, so measuring it again wraps none anew.
TEST_F(Rows, AListOfTenThousandNotesIsMeasuredAgainFromWhatWasKept)
{
    constexpr int count = 10'000;
    std::vector<NoteRowInputs> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.push_back(NoteRowContent::inputsFor(note(QStringLiteral("Note %1").arg(i), QStringLiteral("Body of note %1").arg(i), "#86efac")));
        // Revisions start at 1 because 0 stands for a row whose layout is not kept. Here each row
        // gets a number of its own.
        rows.back().revision = quint64(i) + 1;
    }
    NoteRowDelegate delegate(Qt::UserRole);
    delegate.setThumbnails(&thumbnails);
    const QFont font = QApplication::font();
    // The first pass fills the store of layouts. After the second the count must still be 10,000,
    // so no layout was dropped for lack of room and none was added twice.
    for (int pass = 0; pass < 2; ++pass) {
        for (const NoteRowInputs& row : rows)
            delegate.noteRowHeight(row, 320, font);
        EXPECT_EQ(delegate.keptLayouts(), count) << "after pass " << pass + 1;
    }
}

// Rows with a revision keep their wrapped texts: measured again at another width or scale, or
// after their note changed (a new revision), they are as tall as rows measured afresh.
TEST_F(Rows, KeptRowsMeasureAsFreshOnesAfterAWidthChangeOrAnEdit)
{
    std::vector<NoteRowInputs> rows = sample();
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].revision = i + 1;
    NoteRowDelegate kept(Qt::UserRole);
    kept.setThumbnails(&thumbnails);
    const QFont font = QApplication::font();
    // Each call builds a new delegate and sets the revision to 0, so nothing measured earlier can
    // reach the result. The row is taken by value, which leaves the caller's revision as it was.
    auto freshHeight = [&](NoteRowInputs row, int width, double scale) {
        NoteRowDelegate fresh(Qt::UserRole);
        fresh.setThumbnails(&thumbnails);
        fresh.setScale(scale);
        row.revision = 0;
        return fresh.noteRowHeight(row, width, font);
    };
    struct Case {
        int width;
        double scale;
    };
    // The order matters, as one delegate goes through all of them. Width 320 comes back after 140
    // and 600, then the scale changes at that same width, then the width changes at the new scale.
    // A layout kept from an earlier case and wrongly used again would show up as a different
    // height.
    const std::vector<Case> cases {{320, 1}, {140, 1}, {600, 1}, {320, 1}, {320, 2}, {140, 2}};
    std::set<int> heightsOfTheFirstRow;
    for (const Case& c : cases) {
        kept.setScale(c.scale);
        for (const NoteRowInputs& row : rows)
            EXPECT_EQ(kept.noteRowHeight(row, c.width, font), freshHeight(row, c.width, c.scale))
                << "width " << c.width << " scale " << c.scale << " row " << row.revision;
        heightsOfTheFirstRow.insert(kept.noteRowHeight(rows[0], c.width, font));
    }
    // At least three different heights must occur among the six cases. If they were all alike, a
    // stale height would match the fresh one and the loop would prove nothing.
    EXPECT_GT(heightsOfTheFirstRow.size(), 2u) << "the widths give the rows other heights";
    EXPECT_GT(kept.keptLayouts(), 0);

    kept.setScale(1);
    const int before = kept.noteRowHeight(rows[3], 320, font);
    // The inputs hold the note as const, but it was created as an ordinary note in the context, so
    // casting the const away to edit it is allowed.
    Note& untitled = const_cast<Note&>(*rows[3].note);
    untitled.setTitle(QStringLiteral("A title long enough to wrap onto a second line in a narrow list of notes"));
    untitled.setBodyText(QStringLiteral("And a body, so there is a preview line under it as well"));
    // The sample uses revisions 1 to 5, so 100 cannot match any layout already kept. The new
    // number is what tells the delegate that the title and body have changed.
    rows[3].revision = 100; // as the list hands out for an edited note
    EXPECT_EQ(kept.noteRowHeight(rows[3], 320, font), freshHeight(rows[3], 320, 1));
    EXPECT_GT(kept.noteRowHeight(rows[3], 320, font), before);
}

// A list view shows a thumbnail as soon as the worker has decoded it, without anything else
// asking the view to paint again; a thumbnail that is no image gives its place back.
TEST_F(Rows, AListPaintsAThumbnailAgainWhenItComesAndMeasuresAgainWhenItFails)
{
    Note& withPhoto = note(QStringLiteral("Receipt"), "Screws", "#fdba74");
    context.insert(std::make_unique<PhotoAttachment>(std::nullopt, photoBytes(), 0, &withPhoto));
    Note& broken = note(QStringLiteral("Broken"), "Not a picture", "#fdba74");
    context.insert(std::make_unique<PhotoAttachment>(std::nullopt, QByteArray("not an image"), 0, &broken));
    QStandardItemModel model;
    // The inputs are stored under the same role the delegate is built with, which is where it
    // looks for them. The model takes ownership of the item.
    const auto addRow = [&model](const Note& row) {
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(NoteRowContent::inputsFor(row)), Qt::UserRole);
        model.appendRow(item);
    };
    // The good photo goes in alone and the broken one only later. This separates their effects: a
    // thumbnail that arrives must cause a repaint but no new measuring, and one that fails must
    // cause exactly one.
    addRow(withPhoto);
    QListView view;
    NoteRowDelegate delegate(Qt::UserRole);
    delegate.setThumbnails(&thumbnails);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(360, 300);

    // Returning false lets each paint event go on to the view, so counting does not change what is
    // drawn.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    // The list paints in its viewport, so the filter has to sit there rather than on the view
    // itself.
    view.viewport()->installEventFilter(&counter);
    const QSignalSpy measuredAgain(&delegate, &QAbstractItemDelegate::sizeHintChanged);
    // The value -1 means nothing has been decoded yet. When the signal comes, the number of paints
    // so far is noted, and the wait ends only when there are more: if one paint had happened by
    // then, a second is needed.
    int paintsWhenDecoded = -1;
    QObject::connect(&thumbnails, &NoteRowThumbnails::decoded, [&] { paintsWhenDecoded = counter.paints; });
    view.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return paintsWhenDecoded >= 0 && counter.paints > paintsWhenDecoded; }))
        << "painted again once the thumbnail came";
    EXPECT_TRUE(thumbnails.thumbnailImage(withPhoto).has_value());
    EXPECT_EQ(measuredAgain.count(), 0);

    addRow(broken);
    // The decode count includes the one that succeeded earlier, so 2 means the broken photo has
    // been tried as well. Failed attempts count too.
    ASSERT_TRUE(test::processEventsUntil([&] { return thumbnails.decodeCount() == 2 && thumbnails.pendingCount() == 0; }));
    EXPECT_FALSE(thumbnails.hasThumbnail(broken));
    EXPECT_EQ(measuredAgain.count(), 1) << "the rows are measured again: one gave its thumbnail's place back";
}
