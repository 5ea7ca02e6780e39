#pragma once

#include "base/TurnBudget.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QAbstractTextDocumentLayout;
class QTextDocument;

namespace pellora {

// Lays out the part of a document below what is shown a slice per event-loop turn. Qt lays it
// out on a timer of its own in steps that double up to 200,000 characters, which for a body of
// megabytes holds the window up for tens of milliseconds a step. This takes those steps over:
// each turn lays out whole blocks for at most a TurnBudget, until the document is laid out. Qt's
// own layout of what is painted, hit or scrolled to is left alone. When a step of its own makes
// no headway (a document this was not made for), Qt's steps go on as before.
//
// GUI thread only; follows the document it was made for while it lives.
class DocumentLayoutPacer : public QObject {
    Q_OBJECT
public:
    explicit DocumentLayoutPacer(QTextDocument& document, QObject* parent = nullptr);

    // At least one of Qt's steps is taken per turn, whatever the budget.
    void setBudget(std::chrono::microseconds budget) { m_budget = budget; }
    // True while the document is not laid out to its end.
    bool isPacing() const { return m_ticks.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isQtsLayoutStep(int timerId) const;
    void watchLayout();
    void layOutSlice();
    // The number of the first block not laid out yet; the block count when all are.
    int firstBlockNotLaidOut() const;

    QPointer<QTextDocument> m_document;
    QPointer<QAbstractTextDocumentLayout> m_layout;
    QTimer m_ticks;
    std::chrono::microseconds m_budget = TurnBudget::kFrame;
    // Qt's steps run again until its layout ends: one of ours made no headway.
    bool m_leftToQt = false;
};

} // namespace pellora
