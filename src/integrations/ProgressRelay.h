#pragma once

#include <QMetaObject>
#include <QPointer>

namespace pellora {

// Hands a worker's progress to its owner on the GUI thread (`Target::reportProgress(double)`),
// at most once per thousandth, and never to an owner that is gone. Used by the worker's thread
// only.
template <typename Target>
class ProgressRelay {
public:
    explicit ProgressRelay(QPointer<Target> target)
        : m_target(std::move(target))
    {
    }

    void report(double share)
    {
        const int permille = static_cast<int>(share * 1000);
        if (permille == m_lastPermille)
            return;
        m_lastPermille = permille;
        QMetaObject::invokeMethod(m_target, [target = m_target, share] {
            if (target)
                target->reportProgress(share);
        }, Qt::QueuedConnection);
    }

private:
    QPointer<Target> m_target;
    int m_lastPermille = -1;
};

} // namespace pellora
