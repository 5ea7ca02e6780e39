#pragma once

#include <QString>

namespace pellora {

// An answer's text without mark-up, as the chat shows it: bold and italic markers removed,
// "* " bullets turned into "- ", heading markers and inline-code markers removed. Names with
// inner underscores (snake_case_name) and hashtags (#idea) stay as they are.
QString stripMarkdown(const QString& text);

} // namespace pellora
