/*
 * Builds simple widgets that fill a window while it has no real view. The main window's and the
 * onboarding's both start from contentPlaceholder(), a centred title and explanation: one sets it
 * beside two empty columns, the other adds a button under the text. The widgets are returned
 * without a parent, so the caller takes them over.
 */
#include "app/views/WindowContents.h"

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace pellora {

namespace {

QLabel* makeLabel(const QString& text, QWidget* parent, qreal scale = 1.0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    // Keeps angle brackets in a text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

QWidget* contentPlaceholder(const QString& title, const QString& explanation)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("contentPlaceholder"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    layout->addWidget(makeLabel(title, view, 1.4, true));
    layout->addWidget(makeLabel(explanation, view));
    layout->addStretch(1);
    return view;
}

QWidget* mainContentPlaceholder(const MainContentContext&)
{
    auto* columns = new QSplitter(Qt::Horizontal);
    columns->setObjectName(QStringLiteral("mainColumns"));
    columns->setAccessibleName(QObject::tr("Notes"));
    columns->setChildrenCollapsible(false);
    for (const char* name : {"sidebar", "noteList"}) {
        auto* column = new QWidget(columns);
        column->setObjectName(QString::fromLatin1(name));
        column->setMinimumWidth(180);
        columns->addWidget(column);
    }
    QWidget* detail = contentPlaceholder(QObject::tr("Pellora AI"),
                                         QObject::tr("Browsing and editing notes isn't available in this version yet."));
    detail->setObjectName(QStringLiteral("detailPane"));
    detail->setMinimumWidth(180);
    columns->addWidget(detail);
    columns->setSizes({220, 340, 840});
    // Index 2 is the detail pane; the other columns keep factor 0, so width gained by enlarging
    // the window goes to the detail pane.
    columns->setStretchFactor(2, 1);
    return columns;
}

QWidget* onboardingPlaceholder(const OnboardingContext& context)
{
    auto* view = contentPlaceholder(QObject::tr("Welcome to Pellora AI"),
                                    QObject::tr("Your notes, with an assistant that runs on this computer. "
                                                "The guided setup isn't available in this version yet."));
    view->setObjectName(QStringLiteral("onboardingPlaceholder"));
    auto* start = new QPushButton(QObject::tr("Get Started"), view);
    start->setAccessibleName(QObject::tr("Get Started"));
    start->setAccessibleDescription(QObject::tr("Finishes setup and opens your notes"));
    start->setDefault(true);
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    // The layout holds stretch, title, explanation, stretch, so the count is 4 and the button goes
    // in at 3; appended after the last stretch it would sit at the bottom edge.
    layout->insertWidget(layout->count() - 1, start, 0, Qt::AlignHCenter);
    // The function is copied into the connection, so it outlives `context`; with `view` as
    // receiver it is dropped when the view goes.
    QObject::connect(start, &QPushButton::clicked, view, context.complete);
    return view;
}

} // namespace pellora
