#pragma once

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "richtext/editing/BodyLinks.h"

#include <QStringList>
#include <QUrl>

namespace pellora::test {

// While it lives, records what link clicks open instead of opening it: the notes asked for
// through "openNote" and the addresses handed to the desktop.
class LinkClickRecorder {
public:
    LinkClickRecorder()
    {
        NotificationCenter::setSharedForTesting(&m_centre);
        m_centre.addObserver(NotificationName::openNote, nullptr, [this](const QVariant& id) { notes << id.toString(); });
        setExternalUrlOpenerForTesting([this](const QUrl& url) { opened << url.toString(); });
    }
    ~LinkClickRecorder()
    {
        setExternalUrlOpenerForTesting({});
        NotificationCenter::setSharedForTesting(nullptr);
    }
    LinkClickRecorder(const LinkClickRecorder&) = delete;
    LinkClickRecorder& operator=(const LinkClickRecorder&) = delete;

    QStringList notes;
    QStringList opened;

private:
    NotificationCenter m_centre;
};

} // namespace pellora::test
