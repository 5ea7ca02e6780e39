/*
 * Escapes or doubles the characters Qt would interpret, so that tooltips and captions show outside
 * text literally.
 */
#include "base/LiteralText.h"

#include <QTextDocument>

namespace pellora {

QString plainTextToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString withoutMnemonic(const QString& text)
{
    QString doubled = text;
    return doubled.replace(u'&', QStringLiteral("&&"));
}

} // namespace pellora
