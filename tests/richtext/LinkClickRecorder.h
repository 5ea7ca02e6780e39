#pragma once

#include "richtext/editing/BodyLinks.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace pellora::test {

// While it lives, records what link clicks open instead of opening it: the notes a view reports
// (through `opener()`, or `watch()` on its noteLinkClicked signal) and the addresses handed to
// the desktop.
class LinkClickRecorder {
public:
    LinkClickRecorder()
    {
        setExternalUrlOpenerForTesting([this](const QUrl& url) { opened << url.toString(); });
    }
    ~LinkClickRecorder() { setExternalUrlOpenerForTesting({}); }
    LinkClickRecorder(const LinkClickRecorder&) = delete;
    LinkClickRecorder& operator=(const LinkClickRecorder&) = delete;

    std::function<void(const QString&)> opener()
    {
        return [this](const QString& id) { notes << id; };
    }
    template <class View>
    void watch(View& view)
    {
        QObject::connect(&view, &View::noteLinkClicked, &view, opener());
    }

    QStringList notes;
    QStringList opened;
};

} // namespace pellora::test
