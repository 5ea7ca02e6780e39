#pragma once

#include <QLabel>
#include <QString>

namespace pellora {

// A symbol shown on its own at `size` points (symbolIcon's), drawn again when the palette or
// the style changes, so a drawn symbol takes the text colour of the look now shown (or, given a
// role, that role's colour: a drawn symbol only).
class SymbolLabel : public QLabel {
public:
    SymbolLabel(const QString& symbolName, int size, QWidget* parent = nullptr,
                QPalette::ColorRole role = QPalette::WindowText);

    // Whether the symbol has anything to show (a theme icon or a drawn one).
    bool hasSymbol() const { return !m_icon.isNull(); }

protected:
    bool event(QEvent* event) override;

private:
    void render();

    QString m_name;
    int m_size;
    QPalette::ColorRole m_role;
    QIcon m_icon;
};

} // namespace pellora
