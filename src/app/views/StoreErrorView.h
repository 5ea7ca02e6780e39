#pragma once

#include "store/StoreError.h"

#include <QWidget>

class QLabel;

namespace pellora {

// Shown in place of a window's content when the store could not be opened: what happened, that
// nothing was changed, what to try, and the error itself as selectable text to copy.
class StoreErrorView : public QWidget {
    Q_OBJECT
public:
    explicit StoreErrorView(const StoreError& error, QWidget* parent = nullptr);

    const StoreError& error() const { return m_error; }

private:
    StoreError m_error;
};

} // namespace pellora
