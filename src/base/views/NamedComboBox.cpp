#include "base/views/NamedComboBox.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

namespace pellora {

namespace {

class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(NamedComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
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

private:
    NamedComboBox* box() const { return static_cast<NamedComboBox*>(widget()); }
};

QAccessibleInterface* namedComboBoxInterface(const QString& key, QObject* object)
{
    if (key == QLatin1String(NamedComboBox::staticMetaObject.className()))
        return new NamedComboBoxAccessible(static_cast<NamedComboBox*>(object));
    return nullptr;
}

} // namespace

NamedComboBox::NamedComboBox(QWidget* parent)
    : QComboBox(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(namedComboBoxInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace pellora
