// Every text a window shows is readable in the light look, in the dark one, and after each live
// switch between them: measured on the drawn pixels (the window grabbed, each text's pixels
// against the colour it is drawn on), never read from the palette.
// PELLORA_LOOK_SCREENSHOTS=<folder> writes each window in each look as a PNG.
#include "app/MainWindowModel.h"
#include "app/shell/FakeServiceFactory.h"
#include "app/views/MainContentView.h"
#include "base/Color.h"
#include "base/NotificationCenter.h"
#include "base/views/SegmentButton.h"
#include "chat/views/MacChatWindowView.h"
#include "integrations/views/Appearance.h"
#include "integrations/views/FakeSettingsServices.h"
#include "integrations/views/SettingsWindow.h"
#include "meeting/MeetingRecorder.h"
#include "meeting/views/MeetingRecorderView.h"
#include "notes/views/NewNoteSheet.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "store/ModelContainer.h"
#include "store/Note.h"
#include "support/DrawnContrast.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace pellora {
namespace {

// A text as drawn: where it is in the window and whether it is a secondary caption (grey, held to
// 3:1 where every other text is held to 4.5:1).
struct ShownText {
    // Kept for the failure message, so a long label is cut to its first 40 characters.
    QString what;
    // In window coordinates, the same ones the grabbed image uses, so the area can be handed
    // straight to the contrast measurement.
    QRect area;
    bool secondary = false;
};

// A label counts as secondary in three ways: it draws with the placeholder role, its role's colour
// equals the placeholder colour (a window-text label recoloured to that grey, for example), or it
// is disabled. The result picks the lower contrast limit in expectReadable.
bool isSecondary(const QLabel& label)
{
    const QPalette& palette = label.palette();
    return label.foregroundRole() == QPalette::PlaceholderText
        || palette.color(label.foregroundRole()) == palette.color(QPalette::PlaceholderText) || !label.isEnabled();
}

// Gathers labels and first-column tree rows that are on show right now. It has to run on the same
// state of the window as the grab, because its rectangles are looked up in that image.
std::vector<ShownText> textsShownIn(QWidget& window)
{
    std::vector<ShownText> texts;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().trimmed().isEmpty())
            continue;
        // The visible region is clipped by the parents, so a label scrolled out of view gives an
        // empty area and is skipped, as is a sliver under 4 pixels that would show too little of
        // its text to measure. The contents rectangle leaves out the label's margins.
        QRect area = label->visibleRegion().boundingRect() & label->contentsRect();
        if (area.width() < 4 || area.height() < 4)
            continue;
        texts.push_back({label->text().left(40), area.translated(label->mapTo(&window, QPoint(0, 0))), isSecondary(*label)});
    }
    // The sidebar's rows: a section's title and a note about a section are secondary.
    for (QTreeWidget* tree : window.findChildren<QTreeWidget*>()) {
        if (!tree->isVisibleTo(&window))
            continue;
        // The iterator also visits rows inside collapsed parents. Those have no rectangle in the
        // view, and the empty-area check below drops them.
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            QTreeWidgetItem* item = *it;
            QRect area = tree->visualItemRect(item);
            // A row that carries its own widget is left to the label loop above, which finds the
            // labels inside that widget.
            if (item->text(0).isEmpty() || area.isEmpty() || tree->itemWidget(item, 0) != nullptr)
                continue;
            // Moves the left edge past the icon and a gap, so the icon's pixels are not measured
            // as text: a row starting at 20 with 16 pixel icons is measured from 44.
            if (!item->icon(0).isNull())
                area.setLeft(area.left() + tree->iconSize().width() + 8);
            // A row scrolled out of view still has a rectangle, but one outside the viewport.
            // Clipping leaves the part that is really drawn.
            area &= tree->viewport()->rect();
            if (area.width() < 4 || area.height() < 4)
                continue;
            // Item rectangles are relative to the viewport, not to the tree, so the mapping starts
            // from the viewport. Rows that cannot be selected are the secondary ones.
            texts.push_back({item->text(0), area.translated(tree->viewport()->mapTo(&window, QPoint(0, 0))),
                             !item->flags().testFlag(Qt::ItemIsSelectable)});
        }
    }
    return texts;
}

// What a window needs to run in a test. The members' order matters: the app services come last, so
// they are destroyed before the settings and the factory they were built from.
struct Services {
    Services()
    {
        // Set before the app services are built, so code that asks for the shared centre during
        // their construction gets this one.
        NotificationCenter::setSharedForTesting(&notifications);
        settings.settings.setHasCompletedOnboarding(true);
        services = std::make_unique<AppServices>(settings.settings, factory, false);
    }
    // Runs before the members are destroyed, so the shared pointer is cleared while the centre it
    // names still exists.
    ~Services() { NotificationCenter::setSharedForTesting(nullptr); }

    ModelContext& context() { return services->store().container->mainContext(); }

    NotificationCenter notifications;
    test::TestSettings settings;
    test::FakeServiceFactory factory;
    std::unique_ptr<AppServices> services;
};

// A window as the app shows it, with the parts that show captions on show; `pages` turns to
// each of its pages in turn (tabs), `false` once there are no more.
struct Shown {
    // Not explicit, so the functions below can return a braced window pointer of a derived type.
    Shown(std::unique_ptr<QWidget> shownWindow) : window(std::move(shownWindow)) {}
    std::unique_ptr<QWidget> window;
    // The default suits a window without tabs: page 0 is accepted and page 1 refused, so the loop
    // in expectReadable runs once.
    std::function<bool(int page)> turnTo = [](int page) { return page == 0; };
    // A shared pointer to void still destroys its object with the right type, so unrelated helpers
    // can share one list.
    std::vector<std::shared_ptr<void>> keep;
};

struct WindowCase {
    const char* name;
    std::function<Shown(Services&)> show;
};

Shown mainWindow(Services& services)
{
    // A note without tags or photos: the sidebar says "No tags yet", the inspector "No tags" and
    // "No photos" and its dates.
    Note* note = services.context().insert(std::make_unique<Note>(QStringLiteral("Milk and bread"), QStringLiteral("Shopping")));
    services.context().save();
    MainContentContext context{*services.services->store().container, *services.services, [](auto) {}};
    auto view = std::make_unique<MainContentView>(context, nullptr, [](const NotePaneContext& pane) -> QWidget* {
        NotePaneHooks hooks;
        // The sheets are added before the hooks are moved into the pane; after the move this local
        // is no longer usable.
        addNoteSheets(hooks, pane.context);
        return NotePane::create(NotePaneInputs{pane.context, pane.noteId, pane.startsFocused, pane.onDelete,
                                               pane.onSelectNote, pane.onCreateSubNote},
                                std::move(hooks));
    });
    view->resize(1400, 800);
    view->show();
    view->model().setSelectedNoteId(note->id());
    return {std::move(view)};
}

Shown chatWindow(Services& services)
{
    auto window = std::make_unique<MacChatWindowView>(services.services->chatViewModel(),
                                                      &services.services->modelDownloadService(), &services.context());
    window->resize(900, 640);
    window->show();
    return {std::move(window)};
}

// Takes its services from a settings fixture of its own, so the shared argument stays unused.
Shown settingsWindow(Services&)
{
    auto fixture = std::make_shared<test::SettingsFixture>();
    auto window = std::make_unique<SettingsWindow>(fixture->services());
    window->show();
    // Fetched before the window is moved into the result. The move hands over ownership and leaves
    // the widget where it is, so the pointer captured below remains valid.
    QTabWidget* tabs = window->tabs();
    Shown shown{std::move(window)};
    shown.keep.push_back(fixture);
    // With three tabs, pages 0 to 2 are turned to and 3 ends the loop. A later pass starts at 0
    // again, which brings the first tab back.
    shown.turnTo = [tabs](int page) {
        if (page >= tabs->count())
            return false;
        tabs->setCurrentIndex(page);
        return true;
    };
    return shown;
}

// The view takes the recorder by reference, so the recorder is shared with the result to live on
// after this function returns.
Shown recorder(Services& services)
{
    auto recorder = std::make_shared<MeetingRecorder>(services.services->whisperModelService());
    auto view = std::make_unique<MeetingRecorderView>(*recorder, services.context(),
                                                      MeetingRecorderView::Environment{[] { return true; }, [] { return true; }, {}, {}});
    view->resize(680, 640);
    view->show();
    Shown shown{std::move(view)};
    shown.keep.push_back(recorder);
    return shown;
}

Shown newNoteSheet(Services&)
{
    // The callback takes ownership of the note it is given and lets it go, so nothing reaches the
    // store.
    auto sheet = std::make_unique<NewNoteSheet>(NoteType::sticky, QStringList{QStringLiteral("work")},
                                                [](std::unique_ptr<Note>, const QList<PreparedPhoto>&) {}, nullptr);
    sheet->show();
    return {std::move(sheet)};
}

// Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark, #f0f0f0 has
// 240 and does not.
bool looksDark() { return QApplication::palette().color(QPalette::Window).lightness() < 100; }

// The look the tests started in, again when the test ends.
struct LookRestored {
    // Being a destructor, it also runs when a failed ASSERT leaves the test early, so the next
    // test does not inherit the dark look.
    ~LookRestored() { applyAppearanceForDesktop(QStringLiteral("system"), DesktopPreferences::ColorScheme::noPreference); }
};

class ReadableInEveryLook : public testing::TestWithParam<WindowCase> {
protected:
    LookRestored restored;

    // Turns to each page, lets it settle, grabs it and measures each text found. The look's name
    // serves the messages and the file names.
    void expectReadable(Shown& shown, const QString& look)
    {
        for (int page = 0; shown.turnTo(page); ++page) {
            // Handling one event can post others, such as a layout followed by a repaint, so
            // several rounds run before the grab.
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            const QImage shot = shown.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QString folder = qEnvironmentVariable("PELLORA_LOOK_SCREENSHOTS");
            // Gives names such as settings-dark-2.png, with the page counted from 0.
            if (!folder.isEmpty())
                shot.save(QStringLiteral("%1/%2-%3-%4.png").arg(folder, QLatin1String(GetParam().name), look).arg(page));
            const std::vector<ShownText> texts = textsShownIn(*shown.window);
            // Without this, a page where no text was found would pass with nothing measured.
            EXPECT_FALSE(texts.empty()) << look.toStdString() << ": no text found";
            for (const ShownText& text : texts) {
                const double contrast = test::standsOut(shot, text.area);
                // A contrast of 3.6 passes for a caption and fails for other text.
                EXPECT_GE(contrast, text.secondary ? 3.0 : 4.5)
                    << look.toStdString() << ", page " << page << ": \"" << text.what.toStdString() << "\""
                    << (text.secondary ? " (secondary)" : "");
            }
        }
    }
};

// Covers both starting looks, because a window can take colours when it is built and keep them
// through a switch. The first block keeps one window through two switches; the second builds a new
// one in the dark.
TEST_P(ReadableInEveryLook, EveryTextStandsOutInLightAndDarkAndAfterEachSwitch)
{
    Services services;
    {
        applyAppearance(QStringLiteral("light"));
        Shown shown = GetParam().show(services);
        expectReadable(shown, QStringLiteral("light"));
        applyAppearance(QStringLiteral("dark"));
        // Proves that the switch reached the palette; otherwise the next pass would measure the
        // light look under the dark one's name.
        ASSERT_TRUE(looksDark());
        expectReadable(shown, QStringLiteral("switched-to-dark"));
        applyAppearance(QStringLiteral("light"));
        expectReadable(shown, QStringLiteral("switched-back-to-light"));
    }
    {
        applyAppearance(QStringLiteral("dark"));
        Shown shown = GetParam().show(services);
        expectReadable(shown, QStringLiteral("dark"));
        applyAppearance(QStringLiteral("light"));
        expectReadable(shown, QStringLiteral("switched-to-light"));
    }
}

// The dark look's controls stand out as the light look's do: the chosen segment of a segmented
// choice from the others (its words on it too), and the lines between sections from what they
// divide, never as white lines.
TEST(ControlsInEveryLook, TheChosenSegmentAndTheDividersShowInLightAndDarkAlike)
{
    // Declared before the services, so the look is restored after they are gone.
    const LookRestored restored;
    Services services;
    for (const QString& look : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(look.toStdString());
        applyAppearance(look);
        {
            Shown settings = settingsWindow(services);
            QApplication::processEvents();
            const QImage shot = settings.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Later segments overwrite earlier ones, so the last checked and the last unchecked
            // segment shown are compared. Both stay empty when no segment is visible, which the
            // assertion below catches.
            std::optional<QColor> chosenFace;
            std::optional<QColor> otherFace;
            QRect chosenArea;
            for (SegmentButton* segment : settings.window->findChildren<SegmentButton*>()) {
                if (!segment->isVisibleTo(settings.window.get()))
                    continue;
                const QRect area(segment->mapTo(settings.window.get(), QPoint(0, 0)), segment->size());
                // Within its frame: the face.
                const QColor face = test::groundOf(shot, area.adjusted(3, 3, -3, -3));
                if (segment->isChecked()) {
                    chosenFace = face;
                    chosenArea = area.adjusted(3, 3, -3, -3);
                } else {
                    otherFace = face;
                }
            }
            ASSERT_TRUE(chosenFace && otherFace) << "no segmented choice shown";
            EXPECT_GE(Color::contrastRatio(*chosenFace, *otherFace), 2.0)
                << chosenFace->name().toStdString() << " beside " << otherFace->name().toStdString();
            // Measures the words against the face found above instead of letting the helper work
            // out the ground itself.
            EXPECT_GE(test::standsOut(shot, chosenArea, *chosenFace), 3.0) << "the chosen segment's words";
        }
        {
            Shown main = mainWindow(services);
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            QWidget& window = *main.window;
            const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            int lines = 0;
            for (QFrame* frame : window.findChildren<QFrame*>()) {
                const bool across = frame->frameShape() == QFrame::HLine;
                // Qt draws dividers as frames with a line shape; frames of other shapes are passed
                // over, and so are lines that are hidden or scrolled away.
                if ((!across && frame->frameShape() != QFrame::VLine) || !frame->isVisibleTo(&window)
                    || frame->visibleRegion().isEmpty())
                    continue;
                const QRect area(frame->mapTo(&window, QPoint(0, 0)), frame->size());
                // What the line is drawn on: beside it, across its run.
                const QRect beside = across ? QRect(area.left(), area.top() - 3, area.width(), 2)
                                            : QRect(area.left() - 3, area.top(), 2, area.height());
                const double contrast = test::standsOut(shot, area, test::groundOf(shot, beside));
                EXPECT_GE(contrast, 1.5) << "a line that cannot be seen";
                // The upper limit is the contrast asked of ordinary text, so a divider may not
                // stand out more than the words have to.
                EXPECT_LE(contrast, 4.5) << "a line brighter than the text";
                ++lines;
            }
            // At least three lines must have been measured, so the loop cannot pass by finding
            // none.
            EXPECT_GT(lines, 2);
        }
    }
}

// The case name becomes part of the test's name, where GoogleTest accepts no spaces, and part of
// the screenshot's file name. Each must be unique.
INSTANTIATE_TEST_SUITE_P(Windows, ReadableInEveryLook,
                         testing::Values(WindowCase{"main", mainWindow}, WindowCase{"chat", chatWindow},
                                         WindowCase{"settings", settingsWindow}, WindowCase{"recorder", recorder},
                                         WindowCase{"newNoteSheet", newNoteSheet}),
                         [](const testing::TestParamInfo<WindowCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace pellora
