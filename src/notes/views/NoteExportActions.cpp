#include "notes/views/NoteExportActions.h"

#include "notes/NoteExportFiles.h"
#include "notes/NoteExportText.h"
#include "store/Note.h"
#include "store/body/NoteRichText.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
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

QString chooseDestination(QWidget* parent, const QString& proposedName, const QString& filter, const QString& suffix)
{
    if (destinationChooser())
        return destinationChooser()(parent, proposedName);
    QFileDialog dialog(parent, QStringLiteral("Export Note"), startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // Qt's own dialog: the same on every desktop, and reachable by screen readers.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

NoteExportOutcome finish(QWidget* parent, const QString& path, const AtomicWriteResult& written)
{
    if (written)
        return {NoteExportOutcome::Status::written, path, {}};
    const QString message = written.errorMessage;
    if (failurePresenter()) {
        failurePresenter()(message);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Export Failed"), QStringLiteral("The note was not exported."),
                        QMessageBox::Ok, parent);
        box.setInformativeText(message);
        box.exec();
    }
    return {NoteExportOutcome::Status::failed, path, message};
}

AttributedText storedBody(const Note& note)
{
    if (std::optional<AttributedText> body = attributedText(note))
        return *body;
    return AttributedText(note.bodyText());
}

} // namespace

NoteExportOutcome exportMarkdown(QWidget* parent, const QString& title, const AttributedText& text)
{
    const QString path = chooseDestination(parent, sanitizedFileName(title, QStringLiteral("md")),
                                           QStringLiteral("Markdown (*.md);;Plain text (*.txt)"), QStringLiteral("md"));
    if (path.isEmpty())
        return {};
    return finish(parent, path, writeMarkdownFile(path, title, text));
}

NoteExportOutcome exportPDF(QWidget* parent, const QString& title, const AttributedText& text)
{
    const QString path = chooseDestination(parent, sanitizedFileName(title, QStringLiteral("pdf")),
                                           QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty())
        return {};
    return finish(parent, path, writePdfFile(path, title, text));
}

NoteExportOutcome exportNoteAsMarkdown(QWidget* parent, const Note& note)
{
    return exportMarkdown(parent, note.displayTitle(), storedBody(note));
}

NoteExportOutcome exportNoteAsPdf(QWidget* parent, const Note& note)
{
    return exportPDF(parent, note.displayTitle(), storedBody(note));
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
