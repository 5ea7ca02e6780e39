#pragma once

// A window with the formatting toolbar and the editor, as a note pane shows them: what the editor
// benchmarks open bodies and type in.

#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace pellora::bench {

struct EditorWindow {
    EditorWindow()
    {
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        toolbar = new MacFormattingToolbar(true, &window);
        editor = new MacRichTextEditor(&window);
        layout->addWidget(toolbar);
        layout->addWidget(editor, 1);
        QObject::connect(editor, &MacRichTextEditor::formattingStateChanged, toolbar,
                         &MacFormattingToolbar::setFormattingState);
        window.show();
        QApplication::processEvents();
    }

    QWidget window;
    MacFormattingToolbar* toolbar = nullptr;
    MacRichTextEditor* editor = nullptr;
};

} // namespace pellora::bench
