#pragma once

#include "richtext/document/SharedAttributes.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <vector>

namespace pellora {

// A UTF-16 string with attribute runs: the body value the store and the editor exchange.
// Positions and lengths are UTF-16 code units. Runs always cover the whole string, have a
// positive length and differ from their neighbours. A run holds its attributes as a shared set
// (SharedAttributes): runs with equal attributes made by one pass point at one record.
class AttributedText {
public:
    struct Run {
        int start = 0;
        int length = 0;
        SharedAttributes attributes;

        int end() const { return start + length; }
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedText() = default;
    explicit AttributedText(const QString& text, const SharedAttributes& attributes = {});

    // Builds a text from runs given in order; their lengths must add up to the text's length
    // (returns an empty text otherwise). Equal neighbours are merged.
    static AttributedText fromRuns(QString text, std::vector<Run> runs);

    // Takes the string and the runs out, leaving the text empty; with fromRuns, lets a pass
    // rebuild the runs by moving them instead of copying.
    std::pair<QString, std::vector<Run>> release() &&;

    const QString& string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const std::vector<Run>& runs() const { return m_runs.read(); }

    // The run holding a position (clamped into the text). Only valid on a non-empty text.
    const Run& runAt(int position) const;
    const TextAttributes& attributesAt(int position) const { return runAt(position).attributes.get(); }

    // A set given as a TextAttributes is copied into a record of its own; one given as a run's
    // SharedAttributes is shared.
    void append(const QString& text, const SharedAttributes& attributes);
    void append(const AttributedText& other);
    void insert(int position, const QString& text, const SharedAttributes& attributes);
    void remove(int position, int length);
    void replace(int position, int length, const QString& text, const SharedAttributes& attributes);
    void setAttributes(int position, int length, const SharedAttributes& attributes);
    // Changes the attributes of the runs inside the range (on the part of each run that lies inside
    // it): change is called once per distinct set among them, with a copy of it, and the runs that
    // shared a set share its changed set; runs outside the range keep theirs.
    void modifyAttributes(int position, int length, const std::function<void(TextAttributes&)>& change);
    AttributedText mid(int position, int length) const;

    // About the memory the text holds, in bytes: its string, its runs and each distinct attribute
    // set once, with the contents of attachments (shared with other copies or not).
    std::size_t memoryBytes() const;

    friend bool operator==(const AttributedText&, const AttributedText&) = default;

private:
    // The runs, shared by copies of a text until one of them changes: a body of thousands of
    // runs is copied far more often (editor, session, inspector) than it is changed.
    class SharedRuns {
    public:
        SharedRuns() = default;
        explicit SharedRuns(std::vector<Run> runs) : m_runs(std::make_shared<std::vector<Run>>(std::move(runs))) {}
        const std::vector<Run>& read() const;
        // The runs of this text alone, copied first when another text shares them.
        std::vector<Run>& write();
        std::vector<Run> take() &&;
        friend bool operator==(const SharedRuns& a, const SharedRuns& b)
        {
            return a.m_runs == b.m_runs || a.read() == b.read();
        }

    private:
        std::shared_ptr<std::vector<Run>> m_runs; // none for no runs
    };

    int runIndexAt(int position) const;
    // Splits so that a run begins at position (0 < position < length); returns that run's index.
    int splitAt(int position);
    // Splits at both ends of [position, end) (0 <= position < end <= length); the runs with
    // indexes [first, last) then cover exactly that range.
    std::pair<int, int> splitAround(int position, int end);
    void coalesce(int firstIndex, int lastIndex);
    void shiftStarts(int fromIndex, int delta);

    QString m_text;
    SharedRuns m_runs;
};

// The line terminators that end a paragraph of a body.
bool isParagraphSeparator(QChar c);

// One paragraph of a string: [start, contentEnd) is its text, [start, end) adds its terminator.
struct ParagraphSpan {
    int start = 0;
    int contentEnd = 0;
    int end = 0;
};

// The paragraph holding a position (a position at the very end belongs to the last paragraph).
ParagraphSpan paragraphAt(const QString& text, int position);
// The paragraphs that overlap [from, to), in order; an empty range gives the paragraph at from.
std::vector<ParagraphSpan> paragraphsIn(const QString& text, int from, int to);

} // namespace pellora
