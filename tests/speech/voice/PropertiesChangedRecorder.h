#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace pellora::test {

// Collects the properties that D-Bus PropertiesChanged signals announce, in order.
class PropertiesChangedRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QVariantMap> seen;

public slots:
    void record(const QString&, const QVariantMap& changed, const QStringList&) { seen.push_back(changed); }
};

} // namespace pellora::test
