/*
 * Keeps the message as written next to the text the label draws, and shows each citation in it to
 * a screen reader as a link. setMessage cuts the message into runs and records where each citation
 * starts, its name and its target. The accessible classes copy none of this: they look it up by
 * index in that list at each question, and an action on a link goes back through activateLinkSoon
 * to linkActivated. Copying takes the drawn text instead, with its zero-width spaces removed.
 */
#include "chat/views/MessageBubbleText.h"

#include "base/views/AccessibleFactory.h"
#include "base/views/AccessibleParts.h"
#include "chat/CitationText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace pellora {

namespace {

// Holds a guarded pointer and an index, no data of the citation itself. After setMessage the same
// object therefore describes whatever citation now has that index.
class CitationLinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CitationLinkAccessible(MessageBubbleText* text, int index)
        : m_text(text), m_index(index)
    {
    }

    // A screen reader may keep this object longer than the citation exists. With three citations
    // index 2 is valid; once the message is replaced by one with two, 2 < 2 fails and the link
    // answers with empty values.
    bool isValid() const override { return m_text && m_index < m_text->citationLinks().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_text ? m_text->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_text); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        const MessageBubbleText::CitationLink& link = m_text->citationLinks()[m_index];
        switch (kind) {
        case QAccessible::Name:
            return link.name;
        case QAccessible::Description:
            return link.description;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid() || !m_text->isVisible())
            return {};
        const MessageBubbleText::CitationLink& link = m_text->citationLinks()[m_index];
        // start and length count characters of the message as written, not of the drawn text with
        // its zero-width spaces.
        const QRect local = m_text->textRangeRect(link.start, link.start + link.length);
        // An empty range gives a null rectangle, not an empty one moved to the screen, so childAt
        // cannot hit it.
        return local.isEmpty() ? QRect() : QRect(m_text->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.linked = true;
        state.invisible = !m_text || !m_text->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base, so its address differs from
        // this, and a plain void pointer to the object would be read as the wrong type.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && isValid())
            m_text->activateLinkSoon(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<MessageBubbleText> m_text;
    int m_index;
};

// The bubble as a reader meets it: its text, and a link for each citation in it.
class MessageBubbleTextAccessible : public ReadableLabelAccessible {
public:
    explicit MessageBubbleTextAccessible(MessageBubbleText* text)
        : ReadableLabelAccessible(text)
    {
    }

    int childCount() const override { return static_cast<int>(bubble()->citationLinks().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The list is fitted to the present number of citations before at() is asked, because
        // setMessage may have changed it since the last call.
        m_links.fit(childCount(), [this](int link) { return new CitationLinkAccessible(bubble(), link); });
        return m_links.at(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_links.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Both the point and rect() are in screen coordinates. The first link that contains the
        // point wins.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* link = child(i); link != nullptr && link->rect().contains(x, y))
                return link;
        return nullptr;
    }

private:
    MessageBubbleText* bubble() const { return static_cast<MessageBubbleText*>(widget()); }

    // Mutable because child() is const in the interface yet creates the links on demand.
    mutable AccessibleParts m_links;
};

} // namespace

MessageBubbleText::MessageBubbleText(QWidget* parent)
    : ReadableLabel(parent)
{
    installAccessibleFactoryOnce<MessageBubbleText, MessageBubbleTextAccessible>();
}

void MessageBubbleText::setMessage(const ChatMessage& message)
{
    m_content = message.content;
    m_links.clear();
    int offset = 0;
    for (const CitationRun& run : citationText(message.content)) {
        // Only runs with a link are recorded, but the offset moves past plain ones too. For "See "
        // followed by "[2]", the link starts at 4 with length 3, mid(1, 1) takes "2" for the name
        // "Source 2", and the offset ends at 7.
        if (run.link) {
            CitationLink link{offset, static_cast<int>(run.text.size()), *run.link,
                              tr("Source %1").arg(run.text.mid(1, run.text.size() - 2)), {}};
            // A citation whose source is not found keeps its link, with an empty description.
            if (const std::optional<CitationSource> source = citationSourceForLink(*run.link, message))
                link.description = source->parentInfo;
            m_links.append(link);
        }
        offset += static_cast<int>(run.text.size());
    }
}

namespace {

QString withoutBreakChances(QString text) { return text.remove(QChar(0x200B)); }

} // namespace

void MessageBubbleText::keyPressEvent(QKeyEvent* event)
{
    // Without a selection the key goes on to the base class, as all other keys do.
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QApplication::clipboard()->setText(withoutBreakChances(selectedText()));
        event->accept();
        return;
    }
    ReadableLabel::keyPressEvent(event);
}

void MessageBubbleText::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first: it finishes the selection and may put the drawn text on the
    // selection clipboard, which is then overwritten with the text without break characters.
    ReadableLabel::mouseReleaseEvent(event);
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText())
        clipboard->setText(withoutBreakChances(selectedText()), QClipboard::Selection);
}

void MessageBubbleText::activateLinkSoon(int index)
{
    // The index is checked now, and the target is copied into the timer's call, so a setMessage in
    // between cannot redirect it. With this as the context, a bubble destroyed meanwhile emits
    // nothing.
    if (index < 0 || index >= m_links.size())
        return;
    // After the reader's call has been answered: opening a source may rebuild what it asked.
    QTimer::singleShot(0, this, [this, href = m_links[index].href] { emit linkActivated(href); });
}

} // namespace pellora
