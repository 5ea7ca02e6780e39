/*
 * Makes a checkable button one-way by listening to its toggled signal.
 */
#include "notes/views/SwatchPress.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace pellora {

void chooseWhenPressed(QAbstractButton& swatch, const QObject* receiver, std::function<void()> choose)
{
    QObject::connect(&swatch, &QAbstractButton::toggled, receiver, [button = &swatch, choose = std::move(choose)](bool checked) {
        if (checked) {
            choose();
            return;
        }
        // Without the blocker, checking the button again would emit toggled and call `choose` a
        // second time.
        const QSignalBlocker quiet(button);
        button->setChecked(true);
    });
}

} // namespace pellora
