/*
 * Builds one column of widgets once, then refills it for each source given to setSource, which
 * also keeps its own copy of that source. Copy and Open Note act on the kept copy, not on the
 * labels, so before the first source they do nothing. Opening goes out as a notification and
 * closing as a signal; the panel does not hide itself. The labels are refilled in place, while the
 * tag chips are destroyed and rebuilt each time.
 */
#include "chat/views/CitationSourcePanel.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/views/Divider.h"
#include "base/views/FlowLayout.h"
#include "base/views/ReadableLabel.h"
#include "base/views/SymbolIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {
namespace {

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format, and note text that looks like HTML would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(parent);
    label->setText(text);
    QFont font = label->font();
    // Scaled from the label's own font, so captions follow the application's size: 10 points
    // become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A passage in a box, heard by what it says (its text), with its caption as its label.
QLabel* textBox(const QString& objectName, const QColor& background, QLabel* caption, QWidget* parent)
{
    auto* label = new ReadableLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    label->setAccessibleDescription(caption->text());
    // The caption must already carry its text here: that text is copied into the description once,
    // and a later change to the caption would not reach it.
    caption->setBuddy(label);
    label->setContentsMargins(12, 12, 12, 12);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The name selector keeps the box style on this one label. The colour is written with its
    // alpha, since the plain form would drop it and paint a solid box: yellow at 0.15 becomes
    // #26ffff00.
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border-radius: 6px; }")
                             .arg(objectName, background.name(QColor::HexArgb)));
    return label;
}

} // namespace

CitationSourcePanel::CitationSourcePanel(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    setAccessibleName(tr("Source"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    auto* headerRow = new QHBoxLayout(header);
    auto* headerIcon = new QLabel(header);
    headerIcon->setPixmap(symbolIcon(QStringLiteral("doc.text"), this).pixmap(16, 16));
    headerRow->addWidget(headerIcon);
    m_header = plainLabel(header);
    // Undoes the wrapping that plainLabel turns on, keeping the heading on one line beside the
    // buttons.
    m_header->setWordWrap(false);
    QFont headline = m_header->font();
    headline.setBold(true);
    m_header->setFont(headline);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    m_openNote = new QPushButton(tr("Open Note"), header);
    m_openNote->setAccessibleName(tr("Open Note"));
    m_openNote->setAccessibleDescription(tr("Shows the cited note in the main window"));
    connect(m_openNote, &QPushButton::clicked, this, &CitationSourcePanel::openNote);
    headerRow->addWidget(m_openNote);
    auto* close = new QToolButton(header);
    close->setIcon(symbolIcon(QStringLiteral("xmark"), this));
    close->setText(tr("Close"));
    close->setAutoRaise(true);
    close->setAccessibleName(tr("Close source"));
    close->setToolTip(tr("Close source"));
    // Only forwards the click; whoever shows the panel decides what closing means.
    connect(close, &QToolButton::clicked, this, &CitationSourcePanel::closeRequested);
    headerRow->addWidget(close);
    layout->addWidget(header);

    layout->addWidget(horizontalDivider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, so long passages wrap and scroll vertically
    // only.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);

    m_title = plainLabel(content);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_title);

    auto* excerptSection = new QVBoxLayout;
    excerptSection->setSpacing(4);
    QLabel* excerptCaption = caption(tr("Excerpt"), content);
    excerptSection->addWidget(excerptCaption);
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.15);
    m_excerpt = textBox(QStringLiteral("citationExcerpt"), yellow, excerptCaption, content);
    excerptSection->addWidget(m_excerpt);
    column->addLayout(excerptSection);

    auto* fullSection = new QVBoxLayout;
    fullSection->setSpacing(4);
    auto* fullHeader = new QHBoxLayout;
    QLabel* fullCaption = caption(tr("Full Text"), content);
    fullHeader->addWidget(fullCaption);
    fullHeader->addStretch(1);
    auto* copy = new QToolButton(content);
    copy->setIcon(symbolIcon(QStringLiteral("doc.on.doc"), this));
    copy->setText(tr("Copy"));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setAutoRaise(true);
    copy->setAccessibleName(tr("Copy"));
    copy->setAccessibleDescription(tr("Copies the full text of the source"));
    connect(copy, &QToolButton::clicked, this, &CitationSourcePanel::copyFullText);
    fullHeader->addWidget(copy);
    fullSection->addLayout(fullHeader);
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(0.15);
    m_fullText = textBox(QStringLiteral("citationFullText"), fill, fullCaption, content);
    // Only this box lets its text be selected, by mouse or keyboard, so part of a passage can be
    // copied without the Copy button.
    m_fullText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fullSection->addWidget(m_fullText);
    column->addLayout(fullSection);

    // Caption and chips share one parent widget so that setSource can show or hide them together.
    m_tagsSection = new QWidget(content);
    auto* tagsColumn = new QVBoxLayout(m_tagsSection);
    tagsColumn->setContentsMargins(0, 0, 0, 0);
    tagsColumn->setSpacing(4);
    tagsColumn->addWidget(caption(tr("Tags"), m_tagsSection));
    m_tagChips = new QWidget(m_tagsSection);
    m_tagLayout = new FlowLayout(6, m_tagChips);
    tagsColumn->addWidget(m_tagChips);
    column->addWidget(m_tagsSection);
    // Takes up the spare height, so a short source stays at the top instead of having its sections
    // spread apart.
    column->addStretch(1);

    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
}

void CitationSourcePanel::setSource(const CitationSource& source)
{
    // Kept as a copy, so the buttons still work after the caller's source is gone. With number 3
    // the heading below reads "Source [3]".
    m_source = source;
    m_header->setText(tr("Source [%1]").arg(source.sourceNumber));
    // A transcript has no note to open, so its button disappears; openNote checks the kind again
    // because it can also be called directly.
    m_openNote->setVisible(source.parentType == ParentType::note);
    m_title->setText(source.parentInfo);
    m_excerpt->setText(source.snippet);
    m_fullText->setText(source.fullText);

    // Taking an item out of a layout does not destroy its widget, which would stay visible as a
    // child of the chip area. The widget is therefore deleted too, and before the item, which is
    // the only way to reach it here. The loop ends when the layout has nothing left to give.
    while (QLayoutItem* item = m_tagLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Read from the palette on each call, so newly built chips use the colours in force at that
    // moment.
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(0.2);
    for (const QString& tag : source.tags) {
        auto* chip = new QLabel(tag, m_tagChips);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setWordWrap(false);
        chip->setContentsMargins(8, 4, 8, 4);
        QFont font = chip->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        chip->setFont(font);
        chip->setStyleSheet(QStringLiteral("QLabel#tagChip { background: %1; border-radius: 9px; }")
                                .arg(fill.name(QColor::HexArgb)));
        m_tagLayout->addWidget(chip);
    }
    // Without tags the caption goes as well, leaving no empty heading.
    m_tagsSection->setVisible(!source.tags.isEmpty());
}

void CitationSourcePanel::copyFullText() const
{
    if (!m_source)
        return;
    QApplication::clipboard()->clear();
    // Taken from the stored source rather than the label, so the clipboard gets the passage
    // whatever part of it is selected on screen.
    QApplication::clipboard()->setText(m_source->fullText);
}

void CitationSourcePanel::openNote() const
{
    if (m_source && m_source->parentType == ParentType::note)
        NotificationCenter::shared().post(NotificationName::openNote, m_source->parentId);
}

} // namespace pellora
