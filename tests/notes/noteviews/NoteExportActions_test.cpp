// The export entry points: the proposed name reaches the save dialog, the file lands where it
// said, and a failure is told, not swallowed.
#include "notes/views/NoteExportActions.h"
#include "richtext/editing/BodyEditing.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/ModalAnswer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// The outcome an export reported, if it reported one.
struct Reported {
    // Empty until an export reports, so a test can tell "never reported" from any status. A later
    // report overwrites an earlier one.
    std::optional<NoteExportOutcome> outcome;
    // The returned function keeps a pointer to this object, so the Reported must stay in place
    // until the export has finished.
    ExportFinished hear()
    {
        return [this](const NoteExportOutcome& reported) { outcome = reported; };
    }
};

// Replaces the save dialog and the failure message with hooks, so exports run without a window. A
// test sets `destination` before exporting and afterwards reads the name that was proposed, the
// failures shown and the outcome.
struct ExportHooks : ::testing::Test {
    test::TemporaryFolder folder;
    QString proposed;
    // What the replaced dialog answers. An empty string means the user cancelled.
    QString destination;
    QStringList failures;
    Reported reported;

    void SetUp() override
    {
        setExportDestinationChooserForTesting([this](QWidget*, const QString& name) {
            proposed = name;
            return destination;
        });
        setExportFailurePresenterForTesting([this](const QString& message) { failures << message; });
    }
    void TearDown() override
    {
        // Both hooks capture the fixture, which goes away after each test, so they must be cleared
        // before another test exports anything.
        setExportDestinationChooserForTesting({});
        setExportFailurePresenterForTesting({});
    }
};

} // namespace

TEST_F(ExportHooks, WritesWhereTheDialogSaid)
{
    Note note(QString(), QStringLiteral("Trip: Rome/Paris"));
    // The call returns an error if there is one, so an empty result means the body was stored.
    ASSERT_FALSE(storeAttributedText(note, AttributedText("• pack\n", bodyAttributes(15))).has_value());

    destination = folder.filePath("chosen.md");
    exportNoteAsMarkdown(nullptr, note, reported.hear());
    // The colon and the slash each become a space. The colon already had a space after it, hence
    // the two spaces after "Trip".
    EXPECT_EQ(proposed, "Trip  Rome Paris.md");
    ASSERT_TRUE(reported.outcome);
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::written);
    QFile markdown(destination);
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    // Only the file name is cleaned: the heading keeps the colon and slash of the title. The
    // bullet character becomes a Markdown dash.
    EXPECT_EQ(markdown.readAll(), "# Trip: Rome/Paris\n\n- pack\n");

    destination = folder.filePath("chosen.pdf");
    exportNoteAsPdf(nullptr, note, reported.hear());
    EXPECT_EQ(proposed, "Trip  Rome Paris.pdf");
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::written);
    QFile pdf(destination);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with this marker, so the check proves the format without comparing bytes
    // that may differ between runs.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    EXPECT_TRUE(failures.isEmpty());

    // Cancelled: nothing is written and nothing is said.
    destination.clear();
    exportMarkdown(nullptr, "x", {}, reported.hear());
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::cancelled);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ExportHooks, AFailureIsTold)
{
    // The folder "gone" is never created, so opening the file for writing has to fail.
    destination = folder.filePath("gone/Note.md");
    exportMarkdown(nullptr, "", AttributedText("text"), reported.hear());
    ASSERT_TRUE(reported.outcome);
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::failed);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], "“Note.md” couldn’t be saved because its folder doesn’t exist.");
    // The caller and the user get the same sentence: the outcome carries the text that was
    // presented.
    EXPECT_EQ(reported.outcome->errorMessage, failures[0]);

    destination = folder.filePath("gone/Note.pdf");
    exportPDF(nullptr, "", AttributedText("text"), reported.hear());
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::failed);
    EXPECT_EQ(failures.size(), 2);
}

TEST_F(ExportHooks, ABodyTheStoreCannotReadIsNotExportedAsItsPlainText)
{
    const QString path = folder.filePath("store/default.store");
    {
        // This inner scope closes the store after saving. The note is then fetched from a freshly
        // opened store, so its rich text has to come from the file and not from the object made
        // here.
        ModelContainerResult store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        Note* note = store.container->mainContext().insert(std::make_unique<Note>(QString(), QStringLiteral("Rich")));
        TextAttributes bold;
        bold.font = TextFont::system(15, true);
        ASSERT_FALSE(storeAttributedText(*note, AttributedText("Loud words", bold)).has_value());
        ASSERT_TRUE(store.container->mainContext().save());
    }
    ModelContainerResult store = test::openFileStore(path);
    ModelContext& context = store.container->mainContext();
    const Note& note = *context.fetch<Note>().front();
    test::setSideTableUnreadable(context, QStringLiteral("Note_richTextData"), true);

    // Both exports share a signature, so one loop runs them through the same checks. The proposed
    // name and the outcome are cleared each round, or the first export's results could pass for
    // the second's.
    for (const auto& exportNote : {exportNoteAsMarkdown, exportNoteAsPdf}) {
        proposed.clear();
        reported.outcome.reset();
        destination = folder.filePath("Rich.out");
        exportNote(nullptr, note, reported.hear());
        ASSERT_TRUE(reported.outcome);
        EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::failed);
        EXPECT_TRUE(reported.outcome->errorMessage.startsWith("The note’s text couldn’t be read. A value couldn’t be read from"))
            << reported.outcome->errorMessage.toStdString();
        // The body is read before the dialog would open, so a user is never asked for a place for
        // a file that can't be written.
        EXPECT_TRUE(proposed.isEmpty()) << "no destination is asked for";
        EXPECT_FALSE(QFile::exists(destination));
    }
    EXPECT_EQ(failures.size(), 2);

    // Once the store reads again, the note goes out with its formatting.
    test::setSideTableUnreadable(context, QStringLiteral("Note_richTextData"), false);
    // The same note object is used again, which shows that the earlier failure isn't remembered.
    // The asterisks prove that the bold run came back, not just the plain words.
    destination = folder.filePath("Rich.md");
    exportNoteAsMarkdown(nullptr, note, reported.hear());
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::written);
    QFile markdown(destination);
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    EXPECT_EQ(markdown.readAll(), "# Rich\n\n**Loud words**\n");
}

TEST(NoteExportDialog, ProposesTheNameAndWritesWhereItSays)
{
    test::TemporaryFolder folder;
    QString proposed;
    Reported reported;
    // Answers the save dialog as a user would: into the temporary folder, under the proposed name.
    const test::ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // "fileNameEdit" is the object name Qt gives the name field in its own file dialog; a
        // native dialog has no such child.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        dialog->setDirectory(folder.path());
        dialog->selectFile(proposed);
        // QFileDialog declares accept as protected, while QDialog has it public. The cast makes
        // the call possible, and since the function is virtual, the file dialog's version still
        // runs.
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own Save: QFileDialog::accept
    });
    exportMarkdown(nullptr, "Budget: Q3?", AttributedText("Numbers"), reported.hear());
    ASSERT_TRUE(answer.wait());
    // The colon and the question mark both become spaces, and the one left at the end is trimmed
    // away.
    EXPECT_EQ(proposed, "Budget  Q3.md");
    ASSERT_TRUE(reported.outcome);
    EXPECT_EQ(reported.outcome->status, NoteExportOutcome::Status::written);
    EXPECT_EQ(reported.outcome->path, folder.filePath("Budget  Q3.md"));
    QFile file(folder.filePath("Budget  Q3.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine(), "# Budget: Q3?\n");
}
