#pragma once

#include <QWidget>

namespace pellora {

// One source's input level: its name with a symbol and a bar filled to the level, red above 0.9.
// For assistive technology it is one element named "<title> level" whose value reads "95 percent".
class LevelMeter : public QWidget {
    Q_OBJECT

public:
    LevelMeter(const QString& title, const QString& symbolName, QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const { return m_level; }
    QString title() const { return m_title; }

private:
    QString m_title;
    float m_level = 0;
    QWidget* m_bar = nullptr;
};

} // namespace pellora
