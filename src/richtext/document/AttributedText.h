#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <vector>

namespace pellora {

// A font as a body stores it. An empty family is the system font; other families keep the
// PostScript-style name they were read or written with ("Helvetica-Bold", "Times-Roman").
struct TextFont {
    QString family;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;

    bool isSystemFont() const { return family.isEmpty(); }
    static TextFont system(double pointSize, bool bold = false, bool italic = false)
    {
        return TextFont{QString(), pointSize, bold, italic};
    }
    friend bool operator==(const TextFont&, const TextFont&) = default;
};

// One level of a text list that the text system draws by itself. The marker format is a keyword
// in braces ("{disc}", "{decimal}"), the keyword with text around it ("{decimal})", "({lower-alpha})"),
// or a literal marker of its own ("☐", "–").
struct TextList {
    QString markerFormat;
    int startingItemNumber = 1;

    friend bool operator==(const TextList&, const TextList&) = default;
};

// The text system's numbering: natural follows the writing direction.
enum class TextAlignment { natural, left, center, right, justified };

// How the lines of a paragraph are spaced, as the text system keeps it. All 0: as the font sets them.
struct LineSpacing {
    double multiple = 0;      // of the font's own line height (1.5: one and a half lines)
    double minimumHeight = 0; // points
    double maximumHeight = 0; // points; 0: no limit (equal to the minimum: exactly that high)
    double leading = 0;       // points added between lines

    bool isDefault() const { return *this == LineSpacing{}; }
    friend bool operator==(const LineSpacing&, const LineSpacing&) = default;
};

enum class TabAlignment { left, center, right, decimal };

struct TabStop {
    double location = 0; // points from the paragraph's leading edge
    TabAlignment alignment = TabAlignment::left;

    friend bool operator==(const TabStop&, const TabStop&) = default;
};

// Paragraph settings kept by a body. Indents and spacing are in points.
struct ParagraphStyle {
    double headIndent = 0;
    double firstLineHeadIndent = 0;
    QList<TextList> textLists;
    TextAlignment alignment = TextAlignment::natural;
    double paragraphSpacing = 0;       // after the paragraph
    double paragraphSpacingBefore = 0;
    LineSpacing lineSpacing{};
    // In order of location. None: the text system's own stops, one every 28 points.
    QList<TabStop> tabStops{};

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The file behind an attachment character (U+FFFC). The name is only a label: it is never
// used as a path. Width and height are the shown bounds in points (0 when unknown).
struct TextAttachment {
    QString fileName;
    QByteArray contents;
    double width = 0;
    double height = 0;

    friend bool operator==(const TextAttachment&, const TextAttachment&) = default;
};

// Where a run's text colour comes from: none given, the label or link colour of the current
// appearance, or a fixed colour read from outside.
enum class ColorRole { unspecified, label, link, custom };

// Underline and strike-through values follow the text system's numbering: 0 none, 1 single,
// 2 thick, 9 double.
struct TextAttributes {
    std::optional<TextFont> font;
    int underlineStyle = 0;
    int strikethroughStyle = 0;
    ColorRole colorRole = ColorRole::unspecified;
    QColor color; // only for ColorRole::custom
    QString link;
    // The text system's superscript level: positive raised, negative lowered, 0 neither.
    int superscript = 0;
    double baselineOffset = 0; // points, positive up
    std::optional<TextAttachment> attachment;
    ParagraphStyle paragraph;
    // In memory only: the identity and state of a checkbox character.
    QString checkboxID;
    std::optional<bool> checkboxState;

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// A UTF-16 string with attribute runs: the body value the store and the editor exchange.
// Positions and lengths are UTF-16 code units. Runs always cover the whole string, have a
// positive length and differ from their neighbours.
class AttributedText {
public:
    struct Run {
        int start = 0;
        int length = 0;
        TextAttributes attributes;

        int end() const { return start + length; }
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedText() = default;
    explicit AttributedText(const QString& text, const TextAttributes& attributes = {});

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
    const TextAttributes& attributesAt(int position) const { return runAt(position).attributes; }

    void append(const QString& text, const TextAttributes& attributes);
    void append(const AttributedText& other);
    void insert(int position, const QString& text, const TextAttributes& attributes);
    void remove(int position, int length);
    void replace(int position, int length, const QString& text, const TextAttributes& attributes);
    void setAttributes(int position, int length, const TextAttributes& attributes);
    // Calls change once per run inside the range, on the part of the run that lies inside it.
    void modifyAttributes(int position, int length, const std::function<void(TextAttributes&)>& change);
    AttributedText mid(int position, int length) const;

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
