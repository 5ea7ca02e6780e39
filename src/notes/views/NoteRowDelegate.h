#pragma once

#include "notes/NoteRowContent.h"

#include <QAbstractItemView>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

namespace pellora {

class NoteRowThumbnails;

// Paints the rows of a note list: for a note, its colour bar, pin and star marks, title (at most
// two lines), second line (preview or search passage, at most two lines), metadata line and
// photo thumbnail; for an index that carries no note, a bold section header. A row is painted,
// not a widget per row, so that lists of thousands of notes stay fast.
//
// The model gives each note row a NoteRowInputs under `inputsRole`.
class NoteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NoteRowDelegate(int inputsRole, QObject* parent = nullptr);
    ~NoteRowDelegate() override;

    // The note text size divided by 15, never below 1: every font and the thumbnail grow with it.
    void setScale(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }
    // Another cache than the shared one (tests). Rows are painted again when its thumbnails come.
    void setThumbnails(NoteRowThumbnails* thumbnails) { m_thumbnails = thumbnails; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // One note row in `rect`, without the item background (screenshots and tests call it).
    void paintNoteRow(QPainter* painter, const QRect& rect, const NoteRowInputs& inputs, const QPalette& palette,
                      bool selected, const QFont& baseFont) const;
    // The height a note row needs at this width.
    int noteRowHeight(const NoteRowInputs& inputs, int width, const QFont& baseFont) const;

    // Wrapped texts kept for rows whose inputs carry a revision (tests).
    qsizetype keptLayouts() const;
    // Wrapped texts kept at most. A view measures every row again after rows come, go or move
    // (the scroll range is their heights' sum), so the bound holds a large store's whole list a
    // few times over (edits and widths add entries until it is reached and emptied); a smaller
    // one had every such change wrap all rows' texts anew.
    static constexpr qsizetype maxKeptLayouts = 32768;

private:
    struct Layout;
    struct KeptLines;
    Layout layoutRow(const NoteRowInputs& inputs, int width, const QFont& baseFont) const;
    NoteRowThumbnails& thumbnails() const;
    void thumbnailsDecoded(bool someFailed);
    int availableWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    int m_inputsRole;
    double m_scale = 1.0;
    NoteRowThumbnails* m_thumbnails = nullptr;
    // The cache whose decodes this delegate hears, and the views it painted rows in.
    mutable QPointer<NoteRowThumbnails> m_watched;
    mutable QList<QPointer<QAbstractItemView>> m_paintedViews;
    // A row's wrapped title and second line, by its note, revision and widths: a view measures a
    // row, then paints it, and measures the rows at the list's end again at every change; the
    // second line may be a search passage looked for in a long text.
    std::unique_ptr<KeptLines> m_kept;
};

} // namespace pellora
