#include "app/views/StartupNoticeBox.h"

#include <QMessageBox>

namespace pellora {

QMessageBox* showStartupNotices(QWidget& window, const QStringList& notices)
{
    if (notices.isEmpty())
        return nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Some Files Couldn't Be Read"),
                                notices.join(QStringLiteral("\n\n")), QMessageBox::Ok, &window);
    // The sentences carry file names, which are shown as they are.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(box->windowTitle());
    box->setAccessibleDescription(box->text());
    box->open();
    return box;
}

} // namespace pellora
