#pragma once

#include "chat/CitationSource.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pellora {

class FlowLayout;

// One numbered source shown in full beside the conversation: the note it comes from, the excerpt,
// the whole passage with Copy, the tags, and Open Note. Everything is shown as plain text.
class CitationSourcePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 300;

    explicit CitationSourcePanel(QWidget* parent = nullptr);

    void setSource(const CitationSource& source);
    const CitationSource* source() const { return m_source ? &*m_source : nullptr; }

    // Puts the whole passage (not the excerpt) on the clipboard, replacing what was there.
    void copyFullText() const;
    // Posts "openNote" with the source's note id; the panel stays open.
    void openNote() const;

signals:
    void closeRequested();

private:
    std::optional<CitationSource> m_source;
    QLabel* m_header = nullptr;
    QPushButton* m_openNote = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_excerpt = nullptr;
    QLabel* m_fullText = nullptr;
    QWidget* m_tagsSection = nullptr;
    QWidget* m_tagChips = nullptr;
    FlowLayout* m_tagLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace pellora
