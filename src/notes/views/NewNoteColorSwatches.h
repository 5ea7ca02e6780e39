#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace pellora {

class NewNoteSheetModel;

// One colour of the palette: a 32 × 32 circle, ringed while it is the note's colour.
class NewNoteSwatch : public QAbstractButton {
    Q_OBJECT
public:
    NewNoteSwatch(const QString& name, const QString& hex, QWidget* parent = nullptr);
    const QString& hex() const { return m_hex; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hex;
};

// The palette as a grid of swatches; pressing one sets the sheet's colour.
class NewNoteColorSwatches : public QWidget {
    Q_OBJECT
public:
    explicit NewNoteColorSwatches(NewNoteSheetModel& model, QWidget* parent = nullptr);
    const QList<NewNoteSwatch*>& swatches() const { return m_swatches; }

private:
    void refresh();

    NewNoteSheetModel& m_model;
    QList<NewNoteSwatch*> m_swatches;
};

} // namespace pellora
