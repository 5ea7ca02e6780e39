#pragma once

#include <QApplication>
#include <QPalette>

namespace pellora::test {

// Switches the whole app to another palette, as the desktop's light/dark switch does while the
// app runs, and back when it goes.
class AppPaletteSwitch {
public:
    explicit AppPaletteSwitch(const QPalette& palette) : m_previous(QApplication::palette())
    {
        QApplication::setPalette(palette);
        QApplication::processEvents();
    }
    ~AppPaletteSwitch()
    {
        QApplication::setPalette(m_previous);
        QApplication::processEvents();
    }
    AppPaletteSwitch(const AppPaletteSwitch&) = delete;
    AppPaletteSwitch& operator=(const AppPaletteSwitch&) = delete;

    // A dark palette whose colours differ from every light one in each role the views use.
    static QPalette dark()
    {
        QPalette palette = QApplication::palette();
        const QColor window(0x2b, 0x2b, 0x2d);
        const QColor text(0xec, 0xec, 0xee);
        for (const auto& [role, colour] : {std::pair{QPalette::Window, window}, {QPalette::Base, QColor(0x1e, 0x1e, 0x20)},
                                           {QPalette::AlternateBase, window}, {QPalette::Text, text},
                                           {QPalette::WindowText, text}, {QPalette::Mid, QColor(0x5a, 0x5a, 0x5e)},
                                           {QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6)},
                                           {QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93)}})
            palette.setColor(role, colour);
        return palette;
    }

private:
    QPalette m_previous;
};

} // namespace pellora::test
