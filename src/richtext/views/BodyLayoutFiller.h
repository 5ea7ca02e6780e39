#pragma once

#include "base/TurnBudget.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QAbstractScrollArea;

namespace pellora {

class BodyDocumentLayout;

// Lays out what a BodyDocumentLayout has left a slice per event-loop turn (at most a turn's
// budget, kTurnBudget), from the top, until every block of its first kFilledCharacters is laid
// out (the rest is laid out where it is shown); the window stays free to paint and take keys
// between slices. Heights found above what the view shows would move the
// text under the reader: the view is scrolled by as much, so what it shows stays in place.
//
// GUI thread only; a child of the layout it fills.
class BodyLayoutFiller : public QObject {
    Q_OBJECT
public:
    BodyLayoutFiller(BodyDocumentLayout& layout, QAbstractScrollArea& view);

    // At least one block is laid out per turn, whatever the budget.
    void setBudget(std::chrono::microseconds budget) { m_budget = budget; }
    // True while blocks are left to fill in.
    bool isFilling() const { return m_ticks.isActive(); }

private:
    void start();
    void layOutSlice();
    void stopWhenDone(bool more);

    BodyDocumentLayout& m_layout;
    QPointer<QAbstractScrollArea> m_view;
    QTimer m_ticks;
    std::chrono::microseconds m_budget = kTurnBudget;
    int m_lastValueSet = -1;
    qreal m_carried = 0;
};

} // namespace pellora
