#pragma once

#include "chat/ChatViewModel.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora {

// What the chat surface shows and does, decided from the view model's state and the typed text;
// the widgets only draw it.
namespace ChatViewState {

// The strip above the messages: a loading line whenever the model loads, an error only once the
// conversation has messages (an empty conversation shows the error in its model status row).
struct StatusBanner {
    enum class Kind { loading, error };
    Kind kind;
    QString text;
};
std::optional<StatusBanner> statusBanner(const ChatViewModel::ModelStatus& status, bool hasMessages);

// The model line of the empty conversation; none when the model file is there but not loaded.
struct ModelStatusRow {
    enum class Icon { download, progress, ready, error };
    Icon icon;
    QString text;
};
std::optional<ModelStatusRow> modelStatusRow(const ChatViewModel::ModelStatus& status, bool isModelReady);

// Send is enabled for any typed text, spaces included.
bool isSendEnabled(const QString& inputText);
// What Send does with the typed text: nothing when only spaces and tabs are there (the field
// keeps them), else the text exactly as typed, and the field empties.
std::optional<QString> questionToSend(const QString& inputText);
// Return sends only with typed text and no answer being written.
bool returnSends(const QString& inputText, bool isGenerating);

// The three questions the empty conversation offers.
QStringList suggestions();

} // namespace ChatViewState
} // namespace pellora
