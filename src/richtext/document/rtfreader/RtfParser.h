#pragma once

// The RTF reader's parser. Its steps live in files by job: RtfParser.cpp reads groups, control
// words and bytes and routes text to its destination; RtfControlWords.cpp is the table of words;
// RtfDestinations.cpp fills the font, colour and list tables, fields and the other destinations;
// RtfScriptRuns.cpp records the text's runs and which script's properties each takes;
// RtfPictures.cpp turns pictures and attachments into attachment characters;
// RtfTextAssembly.cpp builds the AttributedText from the text and runs read.

#include "richtext/document/RtfCodePage.h"
#include "richtext/document/RtfReader.h"
#include "richtext/document/rtfreader/RtfControlWords.h"
#include "richtext/document/rtfreader/RtfDestinations.h"
#include "richtext/document/rtfreader/RtfParserState.h"
#include "richtext/document/rtfreader/RtfPictures.h"

#include <QHash>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::rtfreader {

bool tabSetLess(const QList<TabStop>& a, const QList<TabStop>& b);

class RtfParser {
public:
    RtfParser(const QByteArray& input, const RtfAttachmentLookup& lookup)
        : m_data(input.constData())
        , m_size(input.size())
        , m_lookup(lookup)
    {
    }

    RtfReadResult parse();

private:
    struct AttachmentRef {
        QString name;
        double width = 0;  // points
        double height = 0; // points
        std::optional<QByteArray> contents; // a picture embedded in the RTF itself
    };
    enum class PictureKind { other, png, jpeg };
    struct Picture {
        PictureKind kind = PictureKind::other;
        QByteArray data;
        int pendingNibble = -1;
        PictureGeometry geometry;
    };

    // One use of a control word: its parameter, and the value its row of the table gives it.
    struct WordUse {
        bool hasParameter = false;
        int parameter = 0;
        bool starred = false;
        int value = 0;
        int on() const { return hasParameter ? parameter : 1; }
    };
    using WordHandler = void (*)(RtfParser&, GroupState&, const WordUse&);
    // One row of the table of control words: the word, where it is known, what kind of word it is,
    // and what it does (a handler, or for a destination or a character with none, its value).
    struct ControlWord {
        std::string_view word;
        DestinationSet where = anywhere;
        WordKind kind = WordKind::ignored;
        WordHandler handle = nullptr;
        int value = 0;
    };
    static const std::vector<ControlWord>& controlWords();
    static const ControlWord* findControlWord(std::string_view word, Destination destination);

    // Tokenising
    void handleControlWord(std::string_view word, bool hasParameter, int parameter);
    void handleControlSymbol(char symbol);
    void handleByte(unsigned char byte);
    bool openGroup();
    void closeGroup();

    // Text
    void flushBytes();
    void emitText(const QString& text);
    void emitUnit(char16_t unit);
    void emitParagraphEnd();
    void appendToDocument(const QChar* units, qsizetype count);
    void releaseHighSurrogate();
    void recordRun(qsizetype count);
    void appendRun(int length, const Format& format, bool undecided);
    void followLetters(QStringView text, bool& undecided, const Format& format);
    void decideUndecided(bool complex, const Format& letterFormat);
    int codePageForCurrentText() const;
    RtfCodePage& codePage(int number);

    // Destinations
    void setDestination(Destination destination);
    void finishDestination(const GroupState& closing);
    void commitFont();
    void commitColor();
    bool paragraphHasList(const Format& format) const;
    void parseFieldInstruction(GroupState& parent);

    std::optional<AttachmentRef> embeddedPicture(const ShapeBox& box) const;
    void appendAttachmentCharacter();
    void addTabStop(int twips);
    void closeTabSet();

    // Result
    void dropListMarkers();
    AttributedText buildText();
    TextAttributes attributesFor(const Format& format);
    bool fail(RtfReadError error)
    {
        if (m_error == RtfReadError::none)
            m_error = error;
        return false;
    }

    GroupState& state() { return m_stack.back(); }
    const GroupState& state() const { return m_stack.back(); }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    const RtfAttachmentLookup& m_lookup;
    RtfReadError m_error = RtfReadError::none;

    std::vector<GroupState> m_stack;
    bool m_starred = false; // a "\*" was just read
    int m_skipUnits = 0;    // fallback characters still to drop after \uN

    int m_documentCodePage = 1252;
    int m_defaultFont = -1;
    std::map<int, std::unique_ptr<RtfCodePage>> m_codePages;
    std::string m_pendingBytes;

    // Tables
    QHash<int, FontEntry> m_fonts;
    int m_fontNumber = -1;
    int m_fontCodePage = 0;
    QString m_fontName;
    bool m_fontOpen = false;

    std::vector<std::optional<QColor>> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;

    QHash<int, std::vector<ListLevelDef>> m_lists; // by \listid
    std::vector<ListLevelDef> m_currentList;
    int m_currentListId = 0;
    ListLevelDef m_currentLevel;
    QHash<int, int> m_overrides; // \lsN -> \listid
    int m_overrideListId = 0;
    int m_overrideNumber = 0;

    QString m_destinationText; // field instruction, attachment name, level marker, shape property name or paragraph end being read
    int m_attachmentWidth = 0;
    int m_attachmentHeight = 0;

    // Document
    QString m_text;
    std::vector<RawRun> m_runs;
    std::vector<std::pair<int, int>> m_listTexts; // [start, end) of each {\listtext} read
    std::vector<QString> m_links;
    Picture m_picture; // the {\pict} being read
    ShapeBox m_shapeBox; // of the shape being read
    QString m_shapePropertyName; // the {\sn} of the shape property being read
    TabAlignment m_nextTabAlignment = TabAlignment::left; // \tqr \tqc \tqdec before the \tx they qualify
    // The distinct tab sets of the document, by index (0: none), so that a format stays a few
    // plain numbers. The set a paragraph's \tx words are still adding to is the last one, open;
    // it joins the others (or an equal one replaces it) before anything else uses the format.
    std::vector<QList<TabStop>> m_tabSets{QList<TabStop>{}};
    std::map<QList<TabStop>, int, bool (*)(const QList<TabStop>&, const QList<TabStop>&)> m_tabSetIndex{&tabSetLess};
    int m_openTabSet = 0;
    // The script of the last letter of the paragraph so far (other, complex or East Asian); none
    // before the first. Spaces, digits and punctuation are laid out in the script of that letter.
    std::optional<TextScript> m_lastLetterScript;
    // The first half of a character outside the BMP, given as a \u word of its own: it is laid
    // out with the half that follows it, as one character.
    char16_t m_pendingHighSurrogate = 0;
    bool m_undecidedRuns = false; // the last runs hold only such characters, with no letter before them
    QString m_nextParagraphEnd;  // the character our writer gave the next paragraph end; empty: a line feed
    std::vector<AttachmentRef> m_attachments;
};

} // namespace pellora::rtfreader
