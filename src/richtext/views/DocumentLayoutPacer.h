#pragma once

#include "base/TurnBudget.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class QAbstractTextDocumentLayout;
class QTextDocument;

namespace pellora {

// Lays out the part of a document below what is shown a slice per event-loop turn. Qt lays it
// out on a timer of its own in steps that double up to 200,000 characters, which for a body of
// megabytes holds the window up for tens of milliseconds a step. This takes those steps over:
// each turn lays out whole blocks for at most a turn's budget (kTurnBudget), until the document
// is laid out. Qt's own layout of what is painted, hit or scrolled to is left alone. When a slice
// of its own makes no headway at a block (a document this was not made for), Qt's steps go on as
// before while that block is the first not laid out; a new layout run that starts elsewhere (an
// edit above it, a new width) is paced again.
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
    std::chrono::microseconds m_budget = kTurnBudget;
    // The first block not laid out when one of our slices made no headway there: while it still
    // is, Qt's steps run.
    std::optional<int> m_leftToQtAt;
};

} // namespace pellora
