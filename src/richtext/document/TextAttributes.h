#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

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

} // namespace pellora
