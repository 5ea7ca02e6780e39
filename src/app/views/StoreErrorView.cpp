#include "app/views/StoreErrorView.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr int iconSize = 56;

// A drive with a warning badge: the freedesktop drive icon when the theme has one, else the
// style's own, with the style's warning sign in the corner.
QPixmap driveWithWarning(const QWidget* widget, qreal devicePixelRatio)
{
    const QStyle* style = widget->style();
    const QIcon drive = QIcon::fromTheme(QStringLiteral("drive-harddisk"), style->standardIcon(QStyle::SP_DriveHDIcon));
    const QIcon warning = QIcon::fromTheme(QStringLiteral("dialog-warning"), style->standardIcon(QStyle::SP_MessageBoxWarning));
    QPixmap pixmap(QSize(iconSize, iconSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn into the full square: a theme without a large drive icon still gives a large one.
    painter.drawPixmap(QRect(0, 0, iconSize, iconSize), drive.pixmap(QSize(iconSize, iconSize) * devicePixelRatio));
    const int badge = iconSize / 2;
    warning.paint(&painter, QRect(iconSize - badge, iconSize - badge, badge, badge));
    return pixmap;
}

} // namespace

StoreErrorView::StoreErrorView(const StoreError& error, QWidget* parent)
    : QWidget(parent)
    , m_error(error)
{
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("storeErrorIcon"));
    icon->setPixmap(driveWithWarning(this, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);

    auto* title = new QLabel(tr("Couldn't Open Your Notes"), this);
    title->setObjectName(QStringLiteral("storeErrorTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);

    auto* description = new QLabel(
        tr("Pellora AI couldn't open its database. Your notes have not been changed or deleted. Restart the app; if "
           "this keeps happening, make sure your device has free storage and that your home folder is available."),
        this);
    description->setObjectName(QStringLiteral("storeErrorDescription"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setTextFormat(Qt::PlainText);
    description->setForegroundRole(QPalette::PlaceholderText);

    // The error as the store gave it: plain text (a path may hold anything), selectable to copy.
    auto* details = new QLabel(error.message, this);
    details->setObjectName(QStringLiteral("storeErrorDetails"));
    details->setTextFormat(Qt::PlainText);
    details->setWordWrap(true);
    details->setAlignment(Qt::AlignHCenter);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details->setCursor(Qt::IBeamCursor);
    QFont caption = details->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    details->setFont(caption);
    details->setForegroundRole(QPalette::PlaceholderText);

    auto* column = new QWidget(this);
    column->setMaximumWidth(520);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(10);
    columnLayout->addWidget(icon);
    columnLayout->addWidget(title);
    columnLayout->addWidget(description);
    columnLayout->addSpacing(6);
    columnLayout->addWidget(details);

    // Centred, at most 520 wide: the column takes most of the width and the margins the rest.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 10);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}

} // namespace pellora
