#include "base/views/SymbolLabel.h"

#include "base/views/SymbolIcon.h"

#include <QEvent>

#include <algorithm>

namespace pellora {

SymbolLabel::SymbolLabel(const QString& symbolName, int size, QWidget* parent, QPalette::ColorRole role)
    : QLabel(parent)
    , m_name(symbolName)
    , m_size(size)
    , m_role(role)
{
    render();
}

bool SymbolLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        render();
        break;
    default:
        break;
    }
    return handled;
}

void SymbolLabel::render()
{
    // A theme that appeared or went with the style is looked up again.
    m_icon = m_role == QPalette::WindowText ? symbolIcon(m_name, this) : paletteSymbolIcon(m_name, m_role);
    if (m_icon.isNull())
        m_icon = symbolIcon(m_name, this);
    QPixmap shown = m_icon.isNull() ? QPixmap() : m_icon.pixmap(m_size, m_size);
    // A theme may only have small sizes of it: the symbol is shown at its size all the same.
    if (!shown.isNull() && std::max(shown.width(), shown.height()) < m_size)
        shown = shown.scaled(m_size, m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(shown);
}

} // namespace pellora
