/*
 * Measures and paints the rows of a note list; an item without a note is drawn as a section
 * header. Height and painting both come from layoutRow, so a row fits its contents only while
 * sizeHint and paint arrive at the same width. Wrapped lines are kept between calls in a hash
 * keyed by note, revision and measurements. Thumbnails may arrive later: the source's decoded
 * signal then repaints the views that were painted, or has the rows measured again when some image
 * failed.
 */
#include "notes/views/NoteRowDelegate.h"

#include "base/Color.h"
#include "base/views/DrawnSymbol.h"
#include "base/views/RowBackground.h"
#include "notes/NoteRowThumbnails.h"
#include "store/Note.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTreeView>

#include <cmath>
#include <optional>

namespace pellora {

namespace {

constexpr int verticalInset = 5;
constexpr int columnSpacing = 10;
constexpr int barWidth = 4;
constexpr int lineSpacing = 3;
constexpr int markSpacing = 5;
const QColor starColor = QColor::fromRgbF(0.9f, 0.62f, 0.0f, 1.0f);
const QColor pinColor = QColor(255, 149, 0);

// The size is in whole pixels: 14 at a scale of 0.8 is 11.2 and becomes 11. It is held at 1 or
// more because QFont refuses a pixel size of 0.
QFont sized(const QFont& base, double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

// Wraps the text into at most maxLines lines of `width`; the last one shown is elided when text
// is left over.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    // No lines at all, so an empty second text takes neither height nor a gap in the row.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line's text length is known only once its width is set, so this comes before
        // textLength() is read.
        line.setLineWidth(width);
        // The last line allowed takes all the text that is left, not just what fits, so that
        // elidedText can tell whether anything is cut. With maxLines 2, the first line is taken as
        // wrapped and the second gets the rest, its line breaks turned into spaces.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// What paintNoteRow needs to draw one row, in pixels with the scale applied. marksWidth and
// trailingWidth already include the gap beside them.
struct NoteRowDelegate::Layout {
    QFont titleFont;
    QFont secondFont;
    QFont metadataFont;
    QFont trailingFont;
    QStringList titleLines;
    QStringList secondLines;
    // Empty while the image is not there yet; thumbnailSide above 0 still keeps its place.
    std::optional<QImage> thumbnail;
    int markSide = 0;
    int marksWidth = 0;
    int thumbnailSide = 0;
    int textWidth = 0;
    int trailingWidth = 0;
    int height = 0;
};

namespace {

// The part of a layout that is kept; fonts, widths and height are worked out on each call.
struct WrappedLines {
    QStringList title;
    QStringList second;
};

// What the wrapping depends on. The note's text and the search text have no field of their own, so
// the revision must change when either does, or old lines are shown.
struct LinesKey {
    const Note* note = nullptr;
    quint64 revision = 0;
    int titleWidth = 0;
    int textWidth = 0;
    // Decides the title's font size, which differs between notes and sub-notes.
    int depth = 0;
    double scale = 1.0;
    QString font; // the base font's key
    friend bool operator==(const LinesKey&, const LinesKey&) = default;
};

// A new field is compared at once by the defaulted ==, but has to be added here to count in the
// hash.
size_t qHash(const LinesKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.note, key.revision, key.titleWidth, key.textWidth, key.depth, key.scale, key.font);
}

} // namespace

struct NoteRowDelegate::KeptLines {
    QHash<LinesKey, WrappedLines> lines;
};

NoteRowDelegate::NoteRowDelegate(int inputsRole, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_inputsRole(inputsRole)
    , m_kept(std::make_unique<KeptLines>())
{
}

// Defaulted here, where KeptLines is complete, as its owning pointer needs the full type to delete
// it.
NoteRowDelegate::~NoteRowDelegate() = default;

// Uses the source set on the delegate, or else the shared one. The connection is made on demand
// and moves along when the source has changed since the last call, so one source at a time is
// listened to.
NoteRowThumbnails& NoteRowDelegate::thumbnails() const
{
    NoteRowThumbnails& thumbnails = m_thumbnails != nullptr ? *m_thumbnails : NoteRowThumbnails::shared();
    if (m_watched != &thumbnails) {
        if (m_watched)
            disconnect(m_watched, nullptr, this, nullptr);
        m_watched = &thumbnails;
        connect(&thumbnails, &NoteRowThumbnails::decoded, this, &NoteRowDelegate::thumbnailsDecoded);
    }
    return thumbnails;
}

void NoteRowDelegate::thumbnailsDecoded(bool someFailed)
{
    // A row whose thumbnail is no image after all gives its place back to its text.
    if (someFailed) {
        // Views lay out all their items again on this signal, whatever the index, so no separate
        // repaint is asked for.
        emit sizeHintChanged(QModelIndex());
        return;
    }
    // A repaint is enough here, since the rows kept the thumbnail's place and their heights stand.
    // Views deleted meanwhile read as null and are skipped.
    for (const QPointer<QAbstractItemView>& view : std::as_const(m_paintedViews)) {
        if (view)
            view->viewport()->update();
    }
}

qsizetype NoteRowDelegate::keptLayouts() const
{
    return m_kept->lines.size();
}

// The note must not be null; both callers check that first. The width is that of the whole row,
// bar and thumbnail included.
NoteRowDelegate::Layout NoteRowDelegate::layoutRow(const NoteRowInputs& inputs, int width, const QFont& baseFont) const
{
    const Note& note = *inputs.note;
    Layout layout;
    layout.titleFont = sized(baseFont, m_scale * (inputs.depth > 0 ? NoteRowContent::subNoteTitlePointSize
                                                                    : NoteRowContent::titlePointSize),
                             QFont::DemiBold);
    layout.secondFont = sized(baseFont, m_scale * NoteRowContent::secondLinePointSize);
    layout.metadataFont = sized(baseFont, m_scale * NoteRowContent::metadataPointSize);
    layout.trailingFont = sized(baseFont, m_scale * 10);
    // Fetched before the image is asked for, so that the decoded signal is already connected when
    // a decode ends.
    NoteRowThumbnails& thumbnails = this->thumbnails();
    layout.thumbnail = thumbnails.thumbnailImage(note);
    // The place is kept while the thumbnail is decoded, so the row does not change when it comes.
    layout.thumbnailSide = thumbnails.hasThumbnail(note) ? int(std::lround(NoteRowContent::thumbnailSide * m_scale)) : 0;
    if (!inputs.trailingText.isEmpty())
        layout.trailingWidth = QFontMetrics(layout.trailingFont).horizontalAdvance(inputs.trailingText) + columnSpacing;

    layout.markSide = int(std::lround(NoteRowContent::markPointSize * m_scale));
    const int marks = (note.pinned() ? 1 : 0) + (note.starred() ? 1 : 0);
    // With marks 12 wide, a note both pinned and starred gives up 2 × (12 + 5) = 34.
    layout.marksWidth = marks * (layout.markSide + markSpacing);
    // A row 300 wide with a thumbnail of 40 and no trailing text leaves 300 − 4 − 10 − (40 + 10) =
    // 236 for the text.
    layout.textWidth = width - barWidth - columnSpacing - (layout.thumbnailSide > 0 ? layout.thumbnailSide + columnSpacing : 0)
        - layout.trailingWidth;
    // The marks narrow both title lines, because painting starts the second line at the same place
    // as the first.
    const int titleWidth = layout.textWidth - layout.marksWidth;
    auto wrap = [&] {
        return WrappedLines {wrappedLines(NoteRowContent::title(note), layout.titleFont, titleWidth, 2),
                             wrappedLines(NoteRowContent::secondLine(note, inputs.searchText), layout.secondFont,
                                          layout.textWidth, 2)};
    };
    WrappedLines lines;
    // Revision 0 says nothing about whether the text changed, so such rows are wrapped afresh and
    // never kept.
    if (inputs.revision == 0) {
        lines = wrap();
    } else {
        const LinesKey key {&note, inputs.revision, titleWidth, layout.textWidth, inputs.depth, m_scale, baseFont.key()};
        QHash<LinesKey, WrappedLines>& keptLines = m_kept->lines;
        auto kept = keptLines.constFind(key);
        if (kept == keptLines.constEnd()) {
            // No order of use is tracked, so a full hash is emptied whole and fills again as rows
            // are laid out.
            if (keptLines.size() >= maxKeptLayouts)
                keptLines.clear();
            kept = keptLines.insert(key, wrap());
        }
        // A copy, because the lists are moved out below and the kept entry must stay intact.
        lines = *kept;
    }
    layout.titleLines = std::move(lines.title);
    layout.secondLines = std::move(lines.second);

    int text = int(layout.titleLines.size()) * QFontMetrics(layout.titleFont).lineSpacing();
    if (!layout.secondLines.isEmpty())
        text += lineSpacing + int(layout.secondLines.size()) * QFontMetrics(layout.secondFont).lineSpacing();
    text += lineSpacing + QFontMetrics(layout.metadataFont).lineSpacing();
    // The taller of text and thumbnail decides. One title line of 18, two second lines of 16 and a
    // metadata line of 14 make 18 + (3 + 32) + (3 + 14) = 70; beside a thumbnail of 40 the row is
    // 10 + 70 = 80 high.
    layout.height = 2 * verticalInset + std::max(text, layout.thumbnailSide);
    return layout;
}

int NoteRowDelegate::noteRowHeight(const NoteRowInputs& inputs, int width, const QFont& baseFont) const
{
    return inputs.note != nullptr ? layoutRow(inputs, width, baseFont).height : 0;
}

// Walks down the row with the same gaps and line spacings that layoutRow added up; a change to one
// must be made in the other, or text leaves the row.
void NoteRowDelegate::paintNoteRow(QPainter* painter, const QRect& rect, const NoteRowInputs& inputs,
                                   const QPalette& palette, bool selected, const QFont& baseFont) const
{
    if (inputs.note == nullptr)
        return;
    const Note& note = *inputs.note;
    const Layout layout = layoutRow(inputs, rect.width(), baseFont);
    // One line whatever it says, so only painting needs it (the date text reads the clock).
    const QString metadata = NoteRowContent::rowMetadataLine(note, inputs, QDateTime::currentDateTime(), DayCalendar::current());
    // Paired with the restore at the end, which also lifts the thumbnail's clip before the next
    // row is drawn.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = primary;
    secondary.setAlphaF(0.62f);

    const QRect area = rect.adjusted(0, verticalInset, 0, -verticalInset);
    // A colour that does not parse as hex falls back to this yellow.
    const QColor barColor = Color::fromHex(note.color()).value_or(QColor(255, 204, 0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(barColor);
    painter->drawRoundedRect(QRectF(area.left(), area.top(), barWidth, area.height()), 3, 3);

    const int textLeft = area.left() + barWidth + columnSpacing;
    int y = area.top();

    // Title line: the marks sit on the first line of the title.
    painter->setFont(layout.titleFont);
    const QFontMetrics titleMetrics(layout.titleFont);
    int x = textLeft;
    // Centres the mark on the ascent of the first line: an ascent of 15 and a mark of 11 put it
    // (15 − 11) / 2 + 1 = 3 below the top.
    const int markTop = y + (titleMetrics.ascent() - layout.markSide) / 2 + 1;
    if (note.pinned()) {
        drawSymbol(*painter, QStringLiteral("pin.fill"), QRectF(x, markTop, layout.markSide, layout.markSide), pinColor);
        x += layout.markSide + markSpacing;
    }
    if (note.starred()) {
        drawSymbol(*painter, QStringLiteral("star.fill"), QRectF(x, markTop, layout.markSide, layout.markSide), starColor);
        x += layout.markSide + markSpacing;
    }
    painter->setPen(primary);
    for (const QString& line : layout.titleLines) {
        // drawText at a point takes the baseline, while y is the top of the line, hence the
        // ascent.
        painter->drawText(QPoint(x, y + titleMetrics.ascent()), line);
        y += titleMetrics.lineSpacing();
    }

    if (!layout.secondLines.isEmpty()) {
        y += lineSpacing;
        painter->setFont(layout.secondFont);
        painter->setPen(secondary);
        const QFontMetrics metrics(layout.secondFont);
        for (const QString& line : layout.secondLines) {
            painter->drawText(QPoint(textLeft, y + metrics.ascent()), line);
            y += metrics.lineSpacing();
        }
    }

    y += lineSpacing;
    painter->setFont(layout.metadataFont);
    painter->setPen(secondary);
    const QFontMetrics metadataMetrics(layout.metadataFont);
    // Cut to the text width, so it stays on the one line the height allows for and clear of the
    // thumbnail.
    painter->drawText(QPoint(textLeft, y + metadataMetrics.ascent()),
                      metadataMetrics.elidedText(metadata, Qt::ElideRight, layout.textWidth));

    // QRect::right() is left + width − 1, so 1 is added to get the true edge.
    int right = area.right() + 1;
    if (!inputs.trailingText.isEmpty()) {
        painter->setFont(layout.trailingFont);
        painter->setPen(secondary);
        // The width includes the column gap; right alignment leaves that gap on the side of the
        // note's text.
        const QRect trailing(right - layout.trailingWidth, area.top(), layout.trailingWidth, area.height());
        painter->drawText(trailing, Qt::AlignRight | Qt::AlignVCenter, inputs.trailingText);
        right -= layout.trailingWidth;
    }
    // Until the image is there its square stays blank.
    if (layout.thumbnail) {
        const int side = layout.thumbnailSide;
        const QRectF target(right - side, area.top(), side, side);
        // Fill the square, keeping the aspect ratio: the middle of the image is shown.
        const QImage& image = *layout.thumbnail;
        // The larger ratio makes the shorter side fill the square. For a 200 × 100 image and a
        // side of 40, the scale is 0.4, the part shown is 100 × 100 and it starts at x = 50.
        const double scale = std::max(double(side) / image.width(), double(side) / image.height());
        const QSizeF shown(side / scale, side / scale);
        const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        QPainterPath clip;
        clip.addRoundedRect(target, 6 * m_scale, 6 * m_scale);
        painter->setClipPath(clip);
        painter->drawImage(target, image, source);
    }
    painter->restore();
}

// Works from the viewport where there is one, as the option's rectangle need not hold the row's
// width while sizes are asked for.
int NoteRowDelegate::availableWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        width = view->viewport()->width();
        if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
            int depth = 0;
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                ++depth;
            // With an indentation of 20, a row one level down in a tree with decorated roots loses
            // 20 × (1 + 1) = 40.
            width -= tree->indentation() * (depth + (tree->rootIsDecorated() ? 1 : 0));
        }
    }
    // The floor keeps text from being wrapped into a sliver, and rows from growing very tall, in a
    // very narrow view.
    return std::max(width, 120);
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = availableWidth(option, index);
    const NoteRowInputs inputs = index.data(m_inputsRole).value<NoteRowInputs>();
    if (inputs.note == nullptr) {
        const QFont header = sized(option.font, 14 * m_scale, QFont::Bold);
        // The 4 is the margin of 2 above and below that paint takes off; the title is aligned to
        // the bottom, so the other 8 become space above it.
        return {width, QFontMetrics(header).height() + 4 + 8};
    }
    // The 8 matches the 4 that paint takes off each side; if they differ, lines wrap differently
    // from how they were measured.
    return {width, noteRowHeight(inputs, width - 8, option.font)};
}

void NoteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const NoteRowInputs inputs = index.data(m_inputsRole).value<NoteRowInputs>();
    if (inputs.note == nullptr) {
        // A section header: its title in bold at 14 × the scale, 2 above and below.
        painter->save();
        painter->setFont(sized(option.font, 14 * m_scale, QFont::Bold));
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(option.rect.adjusted(8, 2, -8, -2), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        painter->restore();
        return;
    }
    // Painted again when a thumbnail it waits for comes.
    if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
        view != nullptr && !m_paintedViews.contains(view)) {
        // Entries of deleted views have become null and are dropped before a new one is added, so
        // the list does not grow with them.
        m_paintedViews.removeAll(QPointer<QAbstractItemView>());
        m_paintedViews.append(view);
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    paintRowBackground(painter, background);
    paintNoteRow(painter, option.rect.adjusted(4, 0, -4, 0), inputs, option.palette,
                 option.state.testFlag(QStyle::State_Selected), option.font);
}

} // namespace pellora
