/*
 * Supplies the fixed captions and line patterns by which page and screen clutter is recognised in
 * text.
 */
#include "base/ScreenFurniture.h"

namespace pellora {

const QStringList& pageButtonCaptions()
{
    // Built on the first call and then shared, so the returned reference stays valid until the
    // program's static objects are destroyed.
    static const QStringList captions {
        QStringLiteral("PRINT"),     QStringLiteral("SHARE"),          QStringLiteral("EMAIL"),
        QStringLiteral("BINDER"),    QStringLiteral("BOOKMARK"),       QStringLiteral("SAVE"),
        QStringLiteral("COPY"),      QStringLiteral("DOWNLOAD"),       QStringLiteral("MENU"),
        QStringLiteral("BACK"),      QStringLiteral("FORWARD"),        QStringLiteral("REFRESH"),
        QStringLiteral("HOME"),      QStringLiteral("LIKE"),           QStringLiteral("TWEET"),
        QStringLiteral("PIN IT"),    QStringLiteral("FOLLOW"),         QStringLiteral("SUBSCRIBE"),
        QStringLiteral("SIGN UP"),   QStringLiteral("LOG IN"),         QStringLiteral("SIGN IN"),
        QStringLiteral("NEWSLETTER"), QStringLiteral("COOKIE"),        QStringLiteral("ACCEPT"),
        QStringLiteral("JUMP TO RECIPE"), QStringLiteral("PRINT RECIPE"), QStringLiteral("SAVE RECIPE"),
        QStringLiteral("RATE THIS"), QStringLiteral("LEAVE A REVIEW"),
    };
    return captions;
}

QString clockLinePattern()
{
    // "9:05" and "10:30pm" match; "10:30 Pm" does not, as the suffix must be all upper or all
    // lower case.
    return QStringLiteral(R"(^\d{1,2}:\d{2}(\s*(AM|PM|am|pm))?$)");
}

QString webAddressLinePattern()
{
    // The scheme is optional, but the host must end in a listed suffix, and a space in the path
    // prevents a match.
    return QStringLiteral(R"(^(https?://)?[\w\-\.]+\.(com|org|net|co\.uk|io)(/\S*)?$)");
}

} // namespace pellora
