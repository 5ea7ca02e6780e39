#include "base/views/NamedComboBox.h"

#include "base/views/AccessibleFactory.h"
#include "base/views/AccessibleParts.h"
#include "base/views/AccessibleReadOnlyText.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace pellora {

namespace {

// A part of a combo box a reader walks: its list of choices (`choice` -1) or one choice of it.
// The choice shown is the selected one, in the box's place; the others have no place on the
// screen while the list is closed (open, the list is a popup a reader follows on its own).
class ComboPartAccessible : public QAccessibleInterface {
public:
    ComboPartAccessible(NamedComboBox* box, int choice)
        : m_box(box), m_choice(choice)
    {
    }

    bool isValid() const override { return m_box && m_choice < m_box->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_box ? m_box->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessibleInterface* parent() const override
    {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(m_box);
        return m_choice < 0 || box == nullptr ? box : box->child(0);
    }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return m_choice < 0 && m_box ? m_box->count() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override;

    QString text(QAccessible::Text kind) const override
    {
        if (!m_box || kind != QAccessible::Name)
            return {};
        return m_choice < 0 ? m_box->accessibleName() : m_box->itemText(m_choice);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!m_box || !m_box->isVisible() || (m_choice >= 0 && m_choice != m_box->currentIndex()))
            return {};
        return {m_box->mapToGlobal(QPoint(0, 0)), m_box->size()};
    }
    QAccessible::Role role() const override { return m_choice < 0 ? QAccessible::List : QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const bool shown = m_box && m_box->isVisible();
        if (m_choice >= 0) {
            state.selectable = true;
            state.selected = m_box && m_choice == m_box->currentIndex();
            state.invisible = !shown || !state.selected;
        } else {
            state.invisible = !shown;
        }
        state.disabled = m_box && !m_box->isEnabled();
        return state;
    }

private:
    QPointer<NamedComboBox> m_box;
    int m_choice;
};

class NamedComboBoxAccessible : public QAccessibleWidget, public AccessibleReadOnlyText {
public:
    explicit NamedComboBoxAccessible(NamedComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt's bridge passes a combo box's choice on through no value of its own: the text
        // interface and the selected choice of the list below carry it.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            const QString name = box()->accessibleName();
            return name.isEmpty() ? box()->currentText() : name;
        }
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }
    using AccessibleReadOnlyText::text;

    QString readableText() const override { return box()->currentText(); }
    QRect rangeRect(int start, int end) const override { return end > start ? rect() : QRect(); }

    // One part: the list of choices.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        m_list.fit(1, [this](int) { return new ComboPartAccessible(box(), -1); });
        return index == 0 ? m_list.at(0) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child == m_list.at(0) ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // After the reader's call has been answered: the list opens without waiting on it.
        QTimer::singleShot(0, box(), [box = QPointer<NamedComboBox>(box())] {
            if (box && box->isEnabled())
                box->showPopup();
        });
    }

    // The choices, made as a reader walks to them.
    AccessibleParts& choices() const { return m_choices; }

private:
    NamedComboBox* box() const { return static_cast<NamedComboBox*>(widget()); }

    mutable AccessibleParts m_list;
    mutable AccessibleParts m_choices;
};

QAccessibleInterface* ComboPartAccessible::child(int index) const
{
    if (m_choice >= 0 || !m_box || index < 0 || index >= m_box->count())
        return nullptr;
    auto* box = dynamic_cast<NamedComboBoxAccessible*>(QAccessible::queryAccessibleInterface(m_box));
    if (box == nullptr)
        return nullptr;
    box->choices().fit(m_box->count(), [this](int choice) { return new ComboPartAccessible(m_box, choice); });
    return box->choices().at(index);
}

int ComboPartAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (m_choice >= 0 || !m_box)
        return -1;
    auto* box = dynamic_cast<NamedComboBoxAccessible*>(QAccessible::queryAccessibleInterface(m_box));
    return box == nullptr ? -1 : box->choices().indexOf(child);
}

} // namespace

NamedComboBox::NamedComboBox(QWidget* parent)
    : QComboBox(parent)
{
    installAccessibleFactoryOnce<NamedComboBox, NamedComboBoxAccessible>();
}

} // namespace pellora
