#include "notes/views/NoteExportActions.h"

#include "base/views/WindowModal.h"

#include "notes/NoteExportFiles.h"
#include "notes/NoteExportText.h"
#include "store/Note.h"
#include "store/body/NoteRichText.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace pellora {

namespace {

ExportDestinationChooser& destinationChooser()
{
    static ExportDestinationChooser chooser;
    return chooser;
}

std::function<void(const QString&)>& failurePresenter()
{
    static std::function<void(const QString&)> present;
    return present;
}

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

using FileWriter = std::function<AtomicWriteResult(const QString& path)>;

NoteExportOutcome exportFailed(QWidget* parent, const QString& path, const QString& message)
{
    if (failurePresenter())
        failurePresenter()(message);
    else
        showMessage(parent, QMessageBox::Warning, QStringLiteral("Export Failed"),
                    QStringLiteral("The note was not exported."), message);
    return {NoteExportOutcome::Status::failed, path, message};
}

NoteExportOutcome writeExport(QWidget* parent, const QString& path, const FileWriter& writeFile)
{
    if (path.isEmpty())
        return {};
    const AtomicWriteResult written = writeFile(path);
    if (written)
        return {NoteExportOutcome::Status::written, path, {}};
    return exportFailed(parent, path, written.errorMessage);
}

// Asks where to write, then writes there. The dialog is `parent`'s child: a caller gone before the
// user answers takes it along, and nothing is written.
void exportTo(QWidget* parent, const QString& proposedName, const QString& filter, const QString& suffix,
              FileWriter writeFile, ExportFinished finished)
{
    auto report = [parent, writeFile = std::move(writeFile), finished = std::move(finished)](const QString& path) {
        const NoteExportOutcome outcome = writeExport(parent, path, writeFile);
        if (finished)
            finished(outcome);
    };
    if (destinationChooser()) {
        report(destinationChooser()(parent, proposedName));
        return;
    }
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export Note"), startFolder(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    // Qt's own dialog: the same on every desktop, and reachable by screen readers.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->selectFile(proposedName);
    // Written once the dialog has closed, so that a failure is told over the window, not the dialog.
    openFileDialog(dialog, std::move(report));
}

// The stored body, or none when it could not be read: then nothing is asked or written, and the
// user is told why rather than given a file of the plain text alone.
std::optional<AttributedText> storedBody(QWidget* parent, const Note& note, const ExportFinished& finished)
{
    NoteBodyRead stored = readAttributedText(note);
    if (stored.failure) {
        const NoteExportOutcome outcome = exportFailed(
            parent, {}, QStringLiteral("The note’s text couldn’t be read. %1").arg(*stored.failure));
        if (finished)
            finished(outcome);
        return std::nullopt;
    }
    if (stored.richText)
        return std::move(stored.richText);
    return AttributedText(note.bodyText());
}

} // namespace

void exportMarkdown(QWidget* parent, const QString& title, const AttributedText& text, ExportFinished finished)
{
    exportTo(parent, sanitizedFileName(title, QStringLiteral("md")), QStringLiteral("Markdown (*.md);;Plain text (*.txt)"),
             QStringLiteral("md"), [title, text](const QString& path) { return writeMarkdownFile(path, title, text); },
             std::move(finished));
}

void exportPDF(QWidget* parent, const QString& title, const AttributedText& text, ExportFinished finished)
{
    exportTo(parent, sanitizedFileName(title, QStringLiteral("pdf")), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"),
             [title, text](const QString& path) { return writePdfFile(path, title, text); }, std::move(finished));
}

void exportNoteAsMarkdown(QWidget* parent, const Note& note, ExportFinished finished)
{
    if (std::optional<AttributedText> body = storedBody(parent, note, finished))
        exportMarkdown(parent, note.displayTitle(), *body, std::move(finished));
}

void exportNoteAsPdf(QWidget* parent, const Note& note, ExportFinished finished)
{
    if (std::optional<AttributedText> body = storedBody(parent, note, finished))
        exportPDF(parent, note.displayTitle(), *body, std::move(finished));
}

void setExportDestinationChooserForTesting(ExportDestinationChooser chooser)
{
    destinationChooser() = std::move(chooser);
}

void setExportFailurePresenterForTesting(std::function<void(const QString&)> present)
{
    failurePresenter() = std::move(present);
}

} // namespace pellora
