#pragma once

#include <QString>
#include <QStringList>

namespace pellora {

// What web pages and phone screens carry around their text, as it turns up in text copied or
// recognised from them: the chat's passages and the photos' recognised text drop such lines.

// Captions of buttons and banners (share buttons, menus, recipe sites' bars), upper-cased.
const QStringList& pageButtonCaptions();

// Whole-line patterns (anchored at both ends) of a clock ("10:30 PM") and of a bare web address
// ("example.org/page").
QString clockLinePattern();
QString webAddressLinePattern();

} // namespace pellora
