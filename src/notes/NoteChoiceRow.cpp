/*
 * Joins a row's title, detail and trailing text in that order, leaving out empty ones.
 */
#include "notes/NoteChoiceRow.h"

#include <QStringList>

namespace pellora {

QString NoteChoiceRow::accessibleText() const
{
    QStringList parts;
    for (const QString& part : {title, detail, trailing})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(", "));
}

} // namespace pellora
