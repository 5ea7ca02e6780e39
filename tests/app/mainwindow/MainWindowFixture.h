#pragma once

#include "app/MainWindowModel.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace pellora::test {

// A main window's model over an in-memory store (autosave off unless a test turns it on), its
// own settings file and notification centre, and a clock the test sets. Notes are made with
// dates relative to that clock.
class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture()
        : settingsStore(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , settings(&settingsStore)
    {
        auto opened = ModelContainer::create(appEntities(), StoreConfiguration {true, {}});
        container = opened.container;
        context().setAutosaveDelay(0);
        clock = QDateTime(QDate(2026, 3, 18), QTime(15, 0));
    }

    ModelContext& context() { return container->mainContext(); }

    std::unique_ptr<MainWindowModel> makeWindow()
    {
        auto window = std::make_unique<MainWindowModel>(context(), settings, notifications, [this] { return clock; });
        window->setAnnouncer([this](const QString& text) { announcements << text; });
        return window;
    }

    // A note edited `editedDaysAgo` days before the clock (created at the same time).
    Note* addNote(const QString& title, const QString& body = QStringLiteral("text"), double editedDaysAgo = 0,
                  const QStringList& tags = {}, NoteType type = NoteType::sticky, Note* parent = nullptr)
    {
        auto made = std::make_unique<Note>(body, title.isEmpty() ? std::nullopt : std::optional<QString>(title),
                                           Note::defaultColor, tags, false, false, type);
        const QDateTime at = clock.addSecs(qint64(-editedDaysAgo * 86400));
        made->setCreatedAt(at);
        made->setUpdatedAt(at);
        Note* note = context().insert(std::move(made));
        if (parent != nullptr)
            note->setParentNote(parent);
        return note;
    }

    static QStringList titles(const std::vector<Note*>& notes)
    {
        QStringList result;
        for (const Note* note : notes)
            result << (note->title() ? *note->title() : note->bodyText());
        return result;
    }

    QTemporaryDir folder;
    QSettings settingsStore;
    Settings settings;
    NotificationCenter notifications;
    std::shared_ptr<ModelContainer> container;
    QDateTime clock;
    QStringList announcements;
};

} // namespace pellora::test
