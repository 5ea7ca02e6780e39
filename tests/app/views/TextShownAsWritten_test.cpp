// A note's title and tags, a file's message, a chat source: whatever comes from outside is shown
// as the characters it holds. A title such as "<img src=…>" never loads that file and reads as
// written in every window that shows it, tooltips included.
#include "app/MainWindowModel.h"
#include "app/SidebarItem.h"
#include "app/shell/FakeServiceFactory.h"
#include "app/views/MainContentView.h"
#include "chat/ChatMessage.h"
#include "chat/views/CitationSourcePanel.h"
#include "chat/views/MacMessageBubbleView.h"
#include "integrations/views/ResultSheet.h"
#include "notes/NoteLinks.h"
#include "notes/views/MoveToNoteSheet.h"
#include "notes/views/NewNoteSheet.h"
#include "notes/views/NoteLinkPicker.h"
#include "notes/views/NotePane.h"
#include "notes/views/NotePaneSheets.h"
#include "richtext/editing/BodyEditing.h"
#include "store/Note.h"
#include "store/body/NoteRichText.h"
#include "support/FileOpenWatch.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

// What a label shows a reader: its characters, or the text of the markup it renders.
QString shownText(const QLabel& label)
{
    // AutoText leaves the choice to Qt, so the same guess is made here. In such a label "<b>x</b>"
    // reads as "x", while a PlainText label shows all eight characters.
    const bool rich = label.textFormat() == Qt::RichText
                      || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    // A zero-width space, where a long word may break, shows nothing.
    return document.toPlainText().remove(QChar(0x200B));
}

// A tooltip is a bare string with no format to set: Qt renders it as markup whenever
// mightBeRichText accepts it, so that test alone decides here. A title escaped inside markup comes
// back as the characters it stands for.
QString shownToolTip(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Hovers a point of `widget` long enough for its tooltip, as the pointer would.
void hover(QWidget& widget, QPoint at)
{
    // The event is sent directly, without the pointer's waiting time, and is handled before
    // sendEvent returns. A tooltip that loads a picture therefore does so inside this call.
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    // Takes the tip down again so that it does not linger into the next hover.
    QToolTip::hideText();
}

// Walks the model depth first, because the rows of a tree hang under their parent's index. A row
// with an empty rectangle, such as one under a collapsed parent, is not hovered, but its children
// are still visited.
void hoverEveryRow(QAbstractItemView& view, const QModelIndex& parent = {})
{
    const QAbstractItemModel* model = view.model();
    if (model == nullptr)
        return;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QRect rect = view.visualRect(index);
        if (!rect.isEmpty())
            hover(*view.viewport(), rect.center());
        hoverEveryRow(view, index);
    }
}

// Every text a window shows, as its reader sees it: labels, fields, buttons, list rows and the
// tooltips, each of which is hovered (that is when a tooltip renders).
QStringList showAndReadEverything(QWidget& window)
{
    window.show();
    // Lets queued work, such as a list refresh after a new selection, finish before the widgets
    // are painted and collected.
    QApplication::processEvents();
    window.grab(); // paints every label, as the screen would
    QStringList shown;
    // findChildren leaves out the object it is called on, so the window is added by hand;
    // otherwise its own tooltip would be missed.
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        // Visibility is asked relative to the window, which skips hidden pages of a stack whatever
        // the state of the window itself. The window is exempt from the test.
        if (!widget->isVisibleTo(&window) && widget != &window)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown << shownText(*label);
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            shown << field->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown << QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        // The text of a list or tree lives in its model, not in child labels. Reading the model
        // also covers rows scrolled out of sight, which painting alone would miss.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            hoverEveryRow(*view);
            // A std::function rather than auto, because the lambda calls itself for child rows and
            // needs a name it can capture.
            std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
                for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                    const QModelIndex index = view->model()->index(row, 0, parent);
                    shown << index.data(Qt::DisplayRole).toString()
                          << shownToolTip(index.data(Qt::ToolTipRole).toString());
                    rows(index);
                }
            };
            if (view->model() != nullptr)
                rows({});
        }
        // The hover comes before the text is read, so a tooltip that renders its markup is caught
        // by the file watch as well as by the text.
        if (!widget->toolTip().isEmpty()) {
            hover(*widget, widget->rect().center());
            shown << shownToolTip(widget->toolTip());
        }
    }
    return shown;
}

// Fills a store with notes whose title and tag are markup naming a real picture, and watches that
// picture for opens. A widget that rendered the markup would give itself away twice: the written
// characters would be missing from what it shows, and the open count would rise. The tests differ
// just in which windows they put these notes into.
class TextShownAsWritten : public testing::Test {
protected:
    void SetUp() override
    {
        // All lower case: a tag is stored lower-cased, and must still name this file.
        folder = QStringLiteral("/tmp/pellora-markup-%1").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = folder + QStringLiteral("/picture.png");
        ASSERT_TRUE(picture.save(path));
        hostile = QStringLiteral("<img src=%1> Garden plan").arg(path);
        hostileTag = QStringLiteral("<img src=%1>").arg(path);
        // The watch starts after the picture is saved, because saving opens the file too.
        watch = std::make_unique<test::FileOpenWatch>(path);
        ASSERT_TRUE(watch->isActive());

        settings.settings.setHasCompletedOnboarding(true);
        services = std::make_unique<AppServices>(settings.settings, factory, false);
        context().setAutosaveDelay(0);
        // The notes form a chain: Garden holds the hostile note, which holds "Bean rows".
        // "Shopping" stands apart and links to the hostile note from its body, and a copy with "
        // (old)" in its title is deleted. The hostile title thus appears as a parent, a child, a
        // link target and a deleted note, and the tests can select each of these.
        garden = add(QStringLiteral("Garden"));
        note = add(hostile);
        note->setTags({hostileTag, QStringLiteral("beds")});
        EXPECT_TRUE(note->setParentNote(garden));
        child = add(QStringLiteral("Bean rows"));
        EXPECT_TRUE(child->setParentNote(note));
        linking = add(QStringLiteral("Shopping"));
        AttributedText body(QStringLiteral("for "), bodyAttributes(15));
        body.append(*noteLink(*note, TextFont::system(15)));
        // The call returns a value when storing fails, so an empty result is the good one.
        ASSERT_FALSE(storeAttributedText(*linking, body).has_value());
        deleted = add(hostile + QStringLiteral(" (old)"));
        deleted->softDelete();
        ASSERT_TRUE(context().save());
    }

    // GoogleTest runs this even when an ASSERT has stopped SetUp. The folder name is set in
    // SetUp's first statement, which matters because a QDir made from an empty string means the
    // current folder.
    void TearDown() override { QDir(folder).removeRecursively(); }

    // Usable once SetUp has made the services, since the container belongs to their store.
    ModelContext& context() { return services->store().container->mainContext(); }

    Note* add(const QString& title)
    {
        // The context takes ownership of the note; the pointer handed back is borrowed and must
        // not be deleted by a test.
        return context().insert(std::make_unique<Note>(QStringLiteral("Seedlings and stakes."), title));
    }

    // Builds the main view with real note panes and their sheets, so titles, tags and links go
    // through the widgets a reader meets. The view refers to the fixture's services and has to be
    // destroyed before them, which holding it in a test's local variable ensures.
    std::unique_ptr<MainContentView> mainWindow()
    {
        NotePaneFactory panes = [](const NotePaneContext& pane) -> QWidget* {
            NotePaneHooks hooks;
            // The sheets are added before the hooks are moved into the pane; afterwards this local
            // object has nothing to offer.
            addNoteSheets(hooks, pane.context);
            return NotePane::create(NotePaneInputs {pane.context, pane.noteId, pane.startsFocused, pane.onDelete,
                                                    pane.onSelectNote, pane.onCreateSubNote},
                                    std::move(hooks));
        };
        // The actions the view publishes are dropped, as there is no menu here to follow them.
        MainContentContext mainContext {*services->store().container, *services, [](std::optional<MainWindowActions>) {}};
        auto view = std::make_unique<MainContentView>(mainContext, nullptr, std::move(panes));
        view->resize(1400, 800);
        return view;
    }

    // The window shows `text` as written somewhere, and nothing it shows has read the picture.
    void expectShownAsWritten(QWidget& window, const QString& text, const char* where)
    {
        // The count is compared with its value on entry, so an earlier window's opens are not
        // charged to this one. What counts is what happens while the window is shown, painted and
        // hovered.
        const int opensBefore = watch->opens();
        const QStringList shown = showAndReadEverything(window);
        // One line that contains the text is enough: a window may put words around it, as in
        // "Note: <img …> Garden plan".
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& line) { return line.contains(text); }))
            << where << " never shows " << text.toStdString() << "; it shows: "
            << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(watch->opens(), opensBefore) << where << " read the picture named in the text";
    }

    QString folder;
    QString hostile;
    QString hostileTag;
    std::unique_ptr<test::FileOpenWatch> watch;
    test::TestSettings settings;
    test::FakeServiceFactory factory;
    // Declared after the settings and the factory it is built from, so it is destroyed before
    // them.
    std::unique_ptr<AppServices> services;
    // These notes belong to the context and last as long as the services do.
    Note* garden = nullptr;
    Note* note = nullptr;
    Note* child = nullptr;
    Note* linking = nullptr;
    Note* deleted = nullptr;
};

// One view serves all the cases, so each selection also replaces what the case before it left on
// screen.
TEST_F(TextShownAsWritten, InTheMainWindowWhicheverNoteShowsIt)
{
    auto view = mainWindow();
    struct Case {
        const char* where;
        std::function<void()> select;
        QString text;
    };
    const std::vector<Case> cases {
        {"the note itself (list, title, tags)", [&] { view->model().setSelectedNoteId(note->id()); }, hostileTag},
        {"its parent's sub-notes", [&] { view->model().setSelectedNoteId(garden->id()); }, hostile},
        {"its sub-note's parent link", [&] { view->model().setSelectedNoteId(child->id()); }, hostile},
        {"a note linking to it", [&] { view->model().setSelectedNoteId(linking->id()); }, hostile},
        {"Deleted Notes", [&] {
             // The sidebar moves first, so the note is selected while Deleted Notes is the current
             // list.
             view->model().setSelectedSidebarItem(SidebarItem::deletedNotes());
             view->model().setSelectedNoteId(deleted->id());
         }, hostile + QStringLiteral(" (old)")},
        {"a tag's list", [&] { view->model().setSelectedSidebarItem(SidebarItem::tag(hostileTag)); }, hostileTag},
        {"a search that finds nothing", [&] {
             // The case before this one left a tag's list selected, so the sidebar goes back to
             // All Notes first. No note holds the word "nowhere", which keeps the result empty.
             view->model().setSelectedSidebarItem(SidebarItem::allNotes());
             view->model().setSearchText(hostile + QStringLiteral(" nowhere"));
         }, hostile + QStringLiteral(" nowhere")},
    };
    for (const Case& c : cases) {
        c.select();
        // Lets the view take up the new selection before its texts are read.
        QApplication::processEvents();
        expectShownAsWritten(*view, c.text, c.where);
    }
}

TEST_F(TextShownAsWritten, InTheSheetsThatChooseANote)
{
    auto owner = mainWindow();
    // The child is the note being moved, so the sheet has to offer other notes as its new parent,
    // the hostile one among them.
    MoveToNoteSheet* move = openMoveToNoteSheet(owner.get(), context(), child->id());
    ASSERT_NE(move, nullptr);
    expectShownAsWritten(*move, hostile, "Move to");
    move->close();

    NoteLinkPicker* picker = openNoteLinkPicker(owner.get(), context(), linking->id(), [](Note&) {});
    ASSERT_NE(picker, nullptr);
    expectShownAsWritten(*picker, hostile, "Link to Another Note");
    picker->close();
}

TEST_F(TextShownAsWritten, InTheNewNoteSheetsTags)
{
    NewNoteSheet sheet(NoteType::sticky, {hostileTag}, [](std::unique_ptr<Note>, const QList<PreparedPhoto>&) {}, nullptr);
    sheet.model().setTagFieldFocused(true);
    // The first six characters, "<img s", are the start of the known tag passed to the sheet, so
    // there is something to suggest.
    sheet.model().setNewTag(hostileTag.left(6));
    QApplication::processEvents();
    expectShownAsWritten(sheet, hostileTag, "the tag suggestions");
    sheet.model().setNewTag(hostileTag);
    // Turns the typed text into a tag of the new note, which moves the markup from the field and
    // its suggestions to a chip.
    sheet.model().addTag();
    QApplication::processEvents();
    expectShownAsWritten(sheet, hostileTag, "the tag chips");
}

TEST_F(TextShownAsWritten, InAFilesResultAndAChatsSources)
{
    ResultSheet result;
    // The tag sits in the middle of the sentence. Qt's guess looks past leading words, so a label
    // left on AutoText would still render it.
    result.present(SettingsResult {true, hostile, QStringLiteral("The note %1 couldn't be read.").arg(hostile)});
    expectShownAsWritten(result, QStringLiteral("The note %1 couldn't be read.").arg(hostile), "the result sheet");

    CitationSource source {QStringLiteral("S1"), 1, ParentType::note, note->id(), QStringLiteral("Note: ") + hostile,
                           0, 10, hostile, hostile, {hostileTag}, 1.0};
    CitationSourcePanel panel;
    panel.setSource(source);
    expectShownAsWritten(panel, QStringLiteral("Note: ") + hostile, "the source panel");

    // A copy with its own number gives the "[2]" in the answer a source to match, so the bubble
    // has two markers and two sources to lay out.
    CitationSource second = source;
    second.sourceNumber = 2;
    ChatMessage answer {QStringLiteral("M1"), MessageRole::assistant, hostile + QStringLiteral(" [1] [2]"),
                        QList<CitationSource> {source, second}, QDateTime::currentDateTime()};
    MacMessageBubbleView bubble(answer);
    expectShownAsWritten(bubble, hostile, "an answer's bubble");
}

} // namespace
} // namespace pellora
