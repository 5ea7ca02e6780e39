#pragma once

// The state the RTF reader keeps per group: where its text goes and the formatting in effect.

#include "richtext/document/AttributedText.h"

namespace pellora::rtfreader {

constexpr char16_t kAttachmentCharacter = 0xFFFC;
constexpr int kDefaultSizeMilli = 12000; // the text system's default: Helvetica 12

// Where the text of the current group goes.
enum class Destination {
    text,
    skip,
    fontTable,
    colorTable,
    listTable,
    list,
    listLevel,
    levelMarker,
    levelText,
    listOverrideTable,
    listOverride,
    fieldInstruction,
    attachment,
    picture,
    shapeInstruction,   // {\*\shpinst}: a drawing shape; only its picture property is read
    shapePropertyName,  // {\sn} inside a shape
    shapePropertyValue, // {\sv} inside a shape
    paragraphEnd,       // our own {\*\pelloraparend}: the character of the paragraph end that follows
};

// The script a run's text is laid out in, as far as associated properties tell them apart.
// Spaces, digits and punctuation laid out as complex-script text take its size, weight and slant
// but keep the run's own font, which has them too.
enum class TextScript : unsigned char { other, complex, eastAsian, sharedWithComplex };

// Associated properties (\af \afs \ab \ai): the font, size, weight and slant some writers give
// text of one kind of script beside the Latin ones (\f \fs \b \i). -1: not given.
struct AssociatedProperties {
    int font = -1;
    int sizeMilli = -1;
    int bold = -1;
    int italic = -1;

    bool isGiven() const { return font >= 0 || sizeMilli > 0 || bold >= 0 || italic >= 0; }
    friend bool operator==(const AssociatedProperties&, const AssociatedProperties&) = default;
};

// Which associated properties \af \afs \ab \ai set: after \rtlch the complex-script ones, after
// \dbch the East Asian ones; after \ltrch, \loch or \hich they describe Latin text, which keeps
// its own \f \fs \b \i.
enum class AssociatedTarget : unsigned char { none, complex, eastAsian };

// Character and paragraph formatting in effect; RTF scopes both to groups.
struct Format {
    int font = -1; // \fN; -1: the default font
    int sizeMilli = kDefaultSizeMilli;
    bool bold = false;
    bool italic = false;
    int underline = 0;
    int strike = 0;
    int color = 0;
    int link = -1;       // index into the links read so far
    int attachment = -1; // index into the attachments read so far
    int superscript = 0;  // \super, \sub levels
    int baselineHalf = 0; // \up, \dn in half points
    // Complex scripts (Arabic, Hebrew, Indic, Thai, ...) and East Asian text take the associated
    // properties given for them, in whichever direction the run is marked (RTF 1.9: a run
    // "\rtlch\ab \ltrch 12" is bold where its digits are laid out as complex-script text).
    AssociatedProperties complexScript;
    AssociatedProperties eastAsian;
    TextScript script = TextScript::other; // of the run's own text: set as it is recorded
    int leftIndent = 0;  // twips
    int firstIndent = 0; // twips, relative to leftIndent
    int listOverride = 0;
    int listLevel = 0;
    TextAlignment alignment = TextAlignment::natural;
    int spaceBefore = 0; // twips
    int spaceAfter = 0;  // twips
    // \slN: positive at least N twips high, negative exactly -N; with \slmult1 N/240 lines.
    int lineSpacing = 0;
    bool lineSpacingMultiple = false;
    int minimumLineHeight = 0; // twips, \slminimum
    int maximumLineHeight = 0; // twips, \slmaximum
    int lineLeading = 0;       // twips, \slleading
    int tabStops = 0;          // the parser's tab set of this index; 0: none
    bool rightToLeft = false;  // \rtlpar

    friend bool operator==(const Format&, const Format&) = default;

    bool hasAssociatedProperties() const { return complexScript.isGiven() || eastAsian.isGiven(); }

    void resetParagraph()
    {
        leftIndent = 0;
        firstIndent = 0;
        listOverride = 0;
        listLevel = 0;
        alignment = TextAlignment::natural;
        spaceBefore = spaceAfter = 0;
        lineSpacing = 0;
        lineSpacingMultiple = false;
        minimumLineHeight = maximumLineHeight = lineLeading = 0;
        tabStops = 0;
        rightToLeft = false;
    }
    void resetCharacter()
    {
        font = -1;
        sizeMilli = kDefaultSizeMilli;
        bold = italic = false;
        underline = strike = 0;
        color = 0;
        superscript = baselineHalf = 0;
        complexScript = eastAsian = AssociatedProperties{};
    }
    // Paragraph settings come from the paragraph's end.
    void takeParagraph(const Format& last)
    {
        leftIndent = last.leftIndent;
        firstIndent = last.firstIndent;
        listOverride = last.listOverride;
        listLevel = last.listLevel;
        alignment = last.alignment;
        spaceBefore = last.spaceBefore;
        spaceAfter = last.spaceAfter;
        lineSpacing = last.lineSpacing;
        lineSpacingMultiple = last.lineSpacingMultiple;
        minimumLineHeight = last.minimumLineHeight;
        maximumLineHeight = last.maximumLineHeight;
        lineLeading = last.lineLeading;
        tabStops = last.tabStops;
        rightToLeft = last.rightToLeft;
    }
};

struct GroupState {
    Format format;
    Destination destination = Destination::text;
    bool ownsDestination = false; // this group opened its destination
    int unicodeSkip = 1;          // \ucN
    int fieldLink = -1;           // the link of the enclosing \field, once its instruction is read
    bool dropPlaceholder = false; // the byte after an attachment group stands for it
    int listTextStart = -1;       // this group is a {\listtext}: where its text began
    AssociatedTarget associatedTarget = AssociatedTarget::none;

    // The associated properties \af \afs \ab \ai set now, if any.
    AssociatedProperties* associatedProperties()
    {
        switch (associatedTarget) {
        case AssociatedTarget::complex: return &format.complexScript;
        case AssociatedTarget::eastAsian: return &format.eastAsian;
        case AssociatedTarget::none: return nullptr;
        }
        return nullptr;
    }
};

struct RawRun {
    int length = 0;
    Format format;
    // Only characters of no script of their own (spaces, digits, punctuation) in text that has
    // associated properties, with nothing before them to take those from yet: the text after
    // them decides (see recordRun).
    bool undecided = false;
};

} // namespace pellora::rtfreader
