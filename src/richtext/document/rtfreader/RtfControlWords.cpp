/*
 * Maps RTF control words to what they do to the parser's state, as one sorted table and a search
 * over it. A row gives a word, the destinations it holds in, its kind, and a handler, a plain
 * value (a destination or a character) or both. Handlers change either the current group's state,
 * which belongs to that group, or fields of the parser, which outlast it. The table is built once,
 * on first use; findControlWord then searches it by word and lets the current destination choose
 * among that word's rows.
 */
#include "richtext/document/rtfreader/RtfParser.h"

#include <algorithm>

namespace pellora::rtfreader {

// The control words this reader knows, in order of precedence where a word has several rows: the
// first row whose destinations hold the current one is taken. A word with no such row is ignored,
// or when starred opens a group that is skipped.
const std::vector<RtfParser::ControlWord>& RtfParser::controlWords()
{
    using D = Destination;
    using K = WordKind;
    using P = RtfParser;
    using G = GroupState;
    using W = WordUse;
    // The lambda runs once, when the static is initialised, so building and sorting are paid for a
    // single time. The words are views of string literals and stay valid as long as the table
    // does.
    static const std::vector<ControlWord> table = [] {
        // These rows are added before the list of skipped groups, so a word in both is read here
        // where its destinations allow and skipped elsewhere: \leveltext is collected inside
        // \listlevel and skipped in other places. \shppict holds anywhere in this part, so its
        // skipped row below is not reached.
        std::vector<ControlWord> rows = {
            // Every destination that keeps text (body, field instruction, list marker, font name)
            // takes \uN and skips its fallback as \ucN says.
            {"uc", anywhere, K::unicode, [](P&, G& g, const W& w) { g.unicodeSkip = std::clamp(w.parameter, 0, 16); }},
            {"u", anywhere, K::unicode,
             [](P& p, G& g, const W& w) {
                 // Without a number there is no character to write, so the word does nothing and
                 // no fallback is skipped after it.
                 if (!w.hasParameter)
                     return;
                 p.emitUnit(char16_t(w.parameter < 0 ? w.parameter + 65536 : w.parameter));
                 p.m_skipUnits = g.unicodeSkip;
             }},

            // Destinations
            {"fonttbl", anywhere, K::destination, nullptr, int(D::fontTable)},
            {"colortbl", anywhere, K::destination,
             [](P& p, G&, const W&) {
                 // No colour part has been given yet. The mark is -1 because 0 is a real value:
                 // \red0\green0\blue0 is black.
                 p.setDestination(D::colorTable);
                 p.m_red = p.m_green = p.m_blue = -1;
             }},
            {"listtable", anywhere, K::destination, nullptr, int(D::listTable)},
            {"listoverridetable", anywhere, K::destination, nullptr, int(D::listOverrideTable)},
            {"list", in(D::listTable), K::destination, nullptr, int(D::list)},
            {"listlevel", in(D::list), K::destination, nullptr, int(D::listLevel)},
            {"levelmarker", in(D::listLevel), K::destination, nullptr, int(D::levelMarker)},
            {"listoverride", in(D::listOverrideTable), K::destination, nullptr, int(D::listOverride)},
            {"leveltext", in(D::listLevel), K::destination, nullptr, int(D::levelText)},
            {"fldinst", anywhere, K::destination, nullptr, int(D::fieldInstruction)},
            {"fldrslt", anywhere, K::destination,
             [](P&, G& g, const W&) {
                 // The result of a field is body text. It takes the link noted in fieldLink, which
                 // \field sets to -1 when the field opens, so a nested field does not inherit the
                 // link of the one around it. Below 0 there is no link to apply, and the format
                 // keeps what it had.
                 g.destination = D::text;
                 if (g.fieldLink >= 0)
                     g.format.link = g.fieldLink;
             }},
            {"field", anywhere, K::destination, [](P&, G& g, const W&) { g.fieldLink = -1; }},
            // The picture inside is read; {\nonshppict} holds a stand-in of it for old readers.
            {"shppict", anywhere, K::ignored},
            // A shape: LibreOffice writes pictures anchored to a paragraph or character so, as
            // {\shp{\*\shpinst ... {\sp{\sn pib}{\sv {\pict ...}}}}}.
            {"shpinst", anywhere, K::destination,
             [](P& p, G& g, const W&) {
                 // Only a shape standing in body text is read; one met in another destination is
                 // skipped with all it holds.
                 p.setDestination(g.destination == D::text ? D::shapeInstruction : D::skip);
                 // Cleared so that a side this shape does not give cannot be taken from the shape
                 // before it. The words that fill the box clamp each side to 2000000 either way,
                 // so the difference of two sides is at most 4000000 and fits an int.
                 p.m_shapeBox = ShapeBox{};
             }},

            // Inside a shape only its box and its properties count; text boxes are not body text.
            {"shpleft", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.left = std::clamp(w.parameter, -2000000, 2000000); }},
            {"shpright", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.right = std::clamp(w.parameter, -2000000, 2000000); }},
            {"shptop", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.top = std::clamp(w.parameter, -2000000, 2000000); }},
            {"shpbottom", in(D::shapeInstruction), K::tableValue,
             [](P& p, G&, const W& w) { p.m_shapeBox.bottom = std::clamp(w.parameter, -2000000, 2000000); }},
            {"sp", in(D::shapeInstruction), K::destination, [](P& p, G&, const W&) { p.m_shapePropertyName.clear(); }},
            {"sn", in(D::shapeInstruction), K::destination, nullptr, int(D::shapePropertyName)},
            {"sv", in(D::shapeInstruction), K::destination, nullptr, int(D::shapePropertyValue)},
            {"shptxt", in(D::shapeInstruction), K::skipped},

            // Objects in the text
            {"pict", outsideShapes, K::destination,
             [](P& p, G& g, const W&) {
                 // Inside a shape a picture counts only as the value of the property named "pib",
                 // so pictures under other property names are skipped. This needs \sn to come
                 // before \sv. \sp empties the name for each property, so that a property without
                 // a name cannot pass for the "pib" before it.
                 const bool shown = g.destination == D::text
                                    || (g.destination == D::shapePropertyValue
                                        && p.m_shapePropertyName == QLatin1String("pib")); // the shape's picture
                 p.setDestination(shown ? D::picture : D::skip);
             }},
            {"pelloraparend", outsideShapes, K::destination,
             [](P& p, G& g, const W& w) {
                 // Without the star the word changes nothing, and the group's content is read in
                 // the destination it already had. With it, the group is a paragraph end mark in
                 // body text and is skipped elsewhere.
                 if (w.starred)
                     p.setDestination(g.destination == D::text ? D::paragraphEnd : D::skip);
             }},
            {"NeXTGraphic", outsideShapes, K::destination,
             [](P& p, G& g, const W&) { p.setDestination(g.destination == D::text ? D::attachment : D::skip); }},
            // The drawn marker of a text list item. Whether the paragraph belongs to a known list is
            // known only at its end (\ls and \ilvl may follow the marker), so the marker is read as
            // text and dropped then when it does.
            {"listtext", outsideShapes, K::destination,
             [](P& p, G& g, const W&) {
                 // Only the place where the marker starts is noted, as an offset into the text
                 // gathered so far. The destination stays as it is, so the marker's characters are
                 // appended like other text.
                 if (g.destination == D::text)
                     g.listTextStart = int(p.m_text.size());
             }},
        };

        // Groups whose content is not body text.
        for (const std::string_view word : {
                 "info", "stylesheet", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
                 "footerl", "footerr", "footerf", "footnote", "annotation", "nonshppict", "shppict", "themedata",
                 "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "rsidtbl", "revtbl", "filetbl",
                 "generator", "pn", "pntext", "bkmkstart", "bkmkend", "xe", "tc", "txe", "rxe", "private",
                 "expandedcolortbl", "listname", "leveltext", "levelnumbers", "fldtype", "datafield",
                 "userprops", "docvar", "mmathPr", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
                 "atnid", "atnauthor", "atndate", "atnref", "atrfstart", "atrfend", "objdata", "result",
                 "shprslt", // a shape's stand-in for readers without shapes: its picture is read from the shape
             })
            rows.push_back(ControlWord{word, anywhere, K::skipped});

        // Words that mean different things in different places have one row for each: \ls gives
        // the number of the override being defined inside \listoverride, but chooses the list of a
        // paragraph in body text. \f and \listid have two rows for the same reason.
        const std::vector<ControlWord> values = {
            // Tables, attachments and pictures
            {"f", in(D::fontTable), K::tableValue,
             [](P& p, G&, const W& w) {
                 // \f opens the next font entry, so the entry gathered so far is committed before
                 // the lines below overwrite its number, code page and name. In {\fonttbl\f0
                 // Helvetica;\f1 Courier;} both entries share one group, and the second \f is
                 // reached with no group end between them.
                 p.commitFont();
                 p.m_fontOpen = true;
                 p.m_fontNumber = w.parameter;
                 // Starts at 0 so that the code page of the previous font does not carry over.
                 // \fcharset and \cpg both write this field, so the later of the two in an entry
                 // decides.
                 p.m_fontCodePage = 0;
                 p.m_fontName.clear();
             }},
            {"fcharset", in(D::fontTable), K::tableValue,
             [](P& p, G&, const W& w) { p.m_fontCodePage = RtfCodePage::codePageForCharset(w.parameter); }},
            {"cpg", in(D::fontTable), K::tableValue, [](P& p, G&, const W& w) { p.m_fontCodePage = w.parameter; }},
            {"red", in(D::colorTable), K::tableValue, [](P& p, G&, const W& w) { p.m_red = w.parameter; }},
            {"green", in(D::colorTable), K::tableValue, [](P& p, G&, const W& w) { p.m_green = w.parameter; }},
            {"blue", in(D::colorTable), K::tableValue, [](P& p, G&, const W& w) { p.m_blue = w.parameter; }},
            {"listid", in(D::list), K::tableValue, [](P& p, G&, const W& w) { p.m_currentListId = w.parameter; }},
            {"levelnfc", in(D::listLevel), K::tableValue,
             [](P& p, G&, const W& w) { p.m_currentLevel.numberFormat = w.parameter; }},
            {"levelstartat", in(D::listLevel), K::tableValue,
             [](P& p, G&, const W& w) { p.m_currentLevel.startAt = w.parameter; }},
            {"listid", in(D::listOverride), K::tableValue, [](P& p, G&, const W& w) { p.m_overrideListId = w.parameter; }},
            {"ls", in(D::listOverride), K::tableValue, [](P& p, G&, const W& w) { p.m_overrideNumber = w.parameter; }},
            {"width", in(D::attachment), K::tableValue, [](P& p, G&, const W& w) { p.m_attachmentWidth = w.parameter; }},
            {"height", in(D::attachment), K::tableValue, [](P& p, G&, const W& w) { p.m_attachmentHeight = w.parameter; }},
            {"pngblip", in(D::picture), K::tableValue, [](P& p, G&, const W&) { p.m_picture.kind = PictureKind::png; }},
            {"jpegblip", in(D::picture), K::tableValue, [](P& p, G&, const W&) { p.m_picture.kind = PictureKind::jpeg; }},
            {"picw", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.widthPixels = std::clamp(w.parameter, 0, 2000000); }},
            {"pich", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.heightPixels = std::clamp(w.parameter, 0, 2000000); }},
            {"picwgoal", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.widthGoal = std::clamp(w.parameter, 0, 2000000); }},
            {"pichgoal", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.heightGoal = std::clamp(w.parameter, 0, 2000000); }},
            {"picscalex", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.scaleX = std::clamp(w.parameter, 0, 10000); }},
            {"picscaley", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) { p.m_picture.geometry.scaleY = std::clamp(w.parameter, 0, 10000); }},
            {"bin", in(D::picture), K::tableValue,
             [](P& p, G&, const W& w) {
                 // Without a positive count there are no raw bytes to take, and reading goes on
                 // right after the word.
                 if (!w.hasParameter || w.parameter <= 0)
                     return;
                 // The count comes from the document and may promise more than is there: \bin500
                 // with 120 bytes left takes 120. Without this limit the append would read past
                 // the end of the data.
                 const qsizetype count = std::min<qsizetype>(p.m_size - p.m_pos, w.parameter);
                 p.m_picture.data.append(p.m_data + p.m_pos, count);
                 // Moves past the bytes just copied. They are raw data, so a brace or backslash
                 // among them must not be parsed as RTF.
                 p.m_pos += count;
             }},
            {"bin", passesBinary, K::tableValue,
             [](P& p, G&, const W& w) {
                 // Outside a picture the bytes are passed over without being kept. They still have
                 // to be jumped as a block, since a closing brace among them would otherwise end
                 // the group too early. The position stops at the end of the data when the count
                 // is too large.
                 if (w.hasParameter && w.parameter > 0)
                     p.m_pos = std::min<qsizetype>(p.m_size, p.m_pos + w.parameter);
             }},

            // The document
            {"ansi", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 1252; }},
            {"mac", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 10000; }},
            {"pc", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 437; }},
            {"pca", in(D::text), K::document, [](P& p, G&, const W&) { p.m_documentCodePage = 850; }},
            {"ansicpg", in(D::text), K::document,
             [](P& p, G&, const W& w) { p.m_documentCodePage = RtfCodePage::supports(w.parameter) ? w.parameter : 1252; }},
            {"deff", in(D::text), K::document, [](P& p, G&, const W& w) { p.m_defaultFont = w.parameter; }},

            // Character formatting
            {"plain", in(D::text), K::character,
             [](P&, G& g, const W&) {
                 // \plain also ends the choice of script, as \ltrch does. Otherwise an \af or \ab
                 // after it would still go to the script that an earlier \rtlch or \dbch had
                 // named.
                 g.format.resetCharacter();
                 g.associatedTarget = AssociatedTarget::none;
             }},
            {"f", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.font = w.parameter; }},
            {"fs", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 // \fs counts half points and sizeMilli thousandths of a point, hence the 500:
                 // \fs24 gives 12000, which is 12 points. The limit is applied before multiplying,
                 // so the product is at most 50000000 and cannot overflow an int. A missing, zero
                 // or negative number gives the default size.
                 g.format.sizeMilli = w.hasParameter && w.parameter > 0 ? std::min(w.parameter, 100000) * 500 : kDefaultSizeMilli;
             }},
            {"fsmilli", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 // Already in thousandths of a point, so 13500 is 13.5 points, with the same upper
                 // limit as \fs. A number that is zero or negative leaves the current size alone
                 // instead of going back to the default, so an \fs before it still holds.
                 if (w.parameter > 0)
                     g.format.sizeMilli = std::min(w.parameter, 50000000);
             }},
            {"b", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.bold = w.on() != 0; }},
            {"i", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.italic = w.on() != 0; }},
            {"ulnone", in(D::text), K::character, [](P&, G& g, const W&) { g.format.underline = 0; }},
            {"strike", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.strike = w.on() != 0 ? 1 : 0; }},
            {"striked", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.strike = w.on() != 0 ? 9 : 0; }},
            {"cf", in(D::text), K::character, [](P&, G& g, const W& w) { g.format.color = w.parameter; }},
            {"super", in(D::text), K::character,
             [](P&, G& g, const W& w) { g.format.superscript = w.on() != 0 ? std::clamp(w.on(), 1, 16) : 0; }},
            {"sub", in(D::text), K::character,
             [](P&, G& g, const W& w) { g.format.superscript = w.on() != 0 ? -std::clamp(w.on(), 1, 16) : 0; }},
            {"nosupersub", in(D::text), K::character, [](P&, G& g, const W&) { g.format.superscript = 0; }},
            {"up", in(D::text), K::character,
             [](P&, G& g, const W& w) { g.format.baselineHalf = w.hasParameter ? std::clamp(w.parameter, -20000, 20000) : 6; }},
            {"dn", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 g.format.baselineHalf = -(w.hasParameter ? std::clamp(w.parameter, -20000, 20000) : 6);
             }},
            // Associated properties go to the script the last of \rtlch \dbch \ltrch \loch \hich names.
            {"af", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 // There may be no target for the script now chosen. The word is then dropped; it
                 // must not fall through to format.font, which \f alone sets in body text.
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->font = w.parameter;
             }},
            {"afs", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 // Half points to thousandths as for \fs, so \afs28 gives 14000. An unusable
                 // number gives -1 here and not the default size; no size that is accepted can be
                 // -1.
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->sizeMilli = w.hasParameter && w.parameter > 0 ? std::min(w.parameter, 100000) * 500 : -1;
             }},
            {"ab", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->bold = w.on() != 0 ? 1 : 0;
             }},
            {"ai", in(D::text), K::character,
             [](P&, G& g, const W& w) {
                 if (AssociatedProperties* target = g.associatedProperties())
                     target->italic = w.on() != 0 ? 1 : 0;
             }},
            {"rtlch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::complex; }},
            {"dbch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::eastAsian; }},
            {"ltrch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::none; }},
            {"loch", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::none; }},
            {"hich", in(D::text), K::character, [](P&, G& g, const W&) { g.associatedTarget = AssociatedTarget::none; }},

            // Paragraph formatting
            {"pard", in(D::text), K::paragraph,
             [](P& p, G& g, const W&) {
                 // Clears the paragraph settings of this group only; a group around it gets its
                 // own back when this one closes.
                 g.format.resetParagraph();
                 // The alignment for the next \tx is kept in the parser and not in the group's
                 // format, so resetParagraph() does not reach it. A \tqr left without its \tx
                 // would otherwise align the first stop set after \pard.
                 p.m_nextTabAlignment = TabAlignment::left;
             }},
            {"li", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.leftIndent = std::clamp(w.parameter, -1000000, 1000000); }},
            {"fi", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.firstIndent = std::clamp(w.parameter, -1000000, 1000000); }},
            {"ls", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.listOverride = w.parameter; }},
            {"rtlpar", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.rightToLeft = true; }},
            {"ltrpar", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.rightToLeft = false; }},
            {"ql", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::left; }},
            {"qc", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::center; }},
            {"qr", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::right; }},
            {"qj", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::justified; }},
            {"qd", in(D::text), K::paragraph, [](P&, G& g, const W&) { g.format.alignment = TextAlignment::justified; }},
            {"ilvl", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.listLevel = std::clamp(w.parameter, 0, 8); }},
            {"sb", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.spaceBefore = std::clamp(w.parameter, 0, 1000000); }},
            {"sa", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.spaceAfter = std::clamp(w.parameter, 0, 1000000); }},
            {"sl", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.lineSpacing = std::clamp(w.parameter, -1000000, 1000000); }},
            {"slmult", in(D::text), K::paragraph, [](P&, G& g, const W& w) { g.format.lineSpacingMultiple = w.on() != 0; }},
            {"slminimum", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.minimumLineHeight = std::clamp(w.parameter, 0, 1000000); }},
            {"slmaximum", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.maximumLineHeight = std::clamp(w.parameter, 0, 1000000); }},
            {"slleading", in(D::text), K::paragraph,
             [](P&, G& g, const W& w) { g.format.lineLeading = std::clamp(w.parameter, 0, 1000000); }},
            {"tqr", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::right; }},
            {"tqc", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::center; }},
            {"tqdec", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::decimal; }},
            {"tx", in(D::text), K::paragraph, [](P& p, G&, const W& w) { p.addTabStop(w.parameter); }},
            // A bar drawn at the place, no stop.
            {"tb", in(D::text), K::paragraph, [](P& p, G&, const W&) { p.m_nextTabAlignment = TabAlignment::left; }},

            // Characters of the text
            {"par", in(D::text), K::text, [](P& p, G&, const W&) { p.emitParagraphEnd(); }},
            {"cell", in(D::text), K::text, nullptr, u'\n'},
            {"nestcell", in(D::text), K::text, nullptr, u'\n'},
            {"line", in(D::text), K::text, nullptr, 0x2028},
            {"tab", in(D::text), K::text, nullptr, u'\t'},
            {"emdash", in(D::text), K::text, nullptr, 0x2014},
            {"endash", in(D::text), K::text, nullptr, 0x2013},
            {"emspace", in(D::text), K::text, nullptr, 0x2003},
            {"enspace", in(D::text), K::text, nullptr, 0x2002},
            {"qmspace", in(D::text), K::text, nullptr, 0x2005},
            {"bullet", in(D::text), K::text, nullptr, 0x2022},
            {"lquote", in(D::text), K::text, nullptr, 0x2018},
            {"rquote", in(D::text), K::text, nullptr, 0x2019},
            {"ldblquote", in(D::text), K::text, nullptr, 0x201C},
            {"rdblquote", in(D::text), K::text, nullptr, 0x201D},
            {"zwj", in(D::text), K::text, nullptr, 0x200D},
            {"zwnj", in(D::text), K::text, nullptr, 0x200C},
            {"ltrmark", in(D::text), K::text, nullptr, 0x200E},
            {"rtlmark", in(D::text), K::text, nullptr, 0x200F},
        };
        // Added after the skipped groups, whose rows hold anywhere. A word placed both in that
        // list and here would be skipped before its row here was tried, so a new word must not be
        // in both.
        rows.insert(rows.end(), values.begin(), values.end());

        // Underline styles in the text system's numbering: 1 single, 2 thick, 9 double.
        static constexpr std::pair<std::string_view, int> underlines[] = {
            {"ul", 1},      {"ulw", 1},    {"uld", 1},      {"uldash", 1},    {"uldashd", 1},    {"uldashdd", 1},
            {"ulwave", 1},  {"ulhwave", 1}, {"ulldash", 1},  {"uldb", 9},      {"ululdbwave", 9}, {"ulth", 2},
            {"ulthd", 2},   {"ulthdash", 2}, {"ulthdashd", 2}, {"ulthdashdd", 2}, {"ulthldash", 2},
        };
        for (const auto& [word, style] : underlines)
            rows.push_back(ControlWord{word, in(D::text), K::character,
                                       [](P&, G& g, const W& w) { g.format.underline = w.on() != 0 ? w.value : 0; }, style});

        // By word, each word's rows kept in the order above.
        std::stable_sort(rows.begin(), rows.end(), [](const ControlWord& a, const ControlWord& b) { return a.word < b.word; });
        // findControlWord depends on both properties of this order: sorted by word for its binary
        // search, and stable for its rule that the first fitting row wins. With an unstable sort
        // the skipped row of \pict could come before the row that reads pictures, and pictures
        // would be lost.
        return rows;
    }();
    return table;
}

// Only finds the row; running its handler is left to the caller. The pointer stays valid until the
// program ends, because the table is static and is not changed after it is built.
const RtfParser::ControlWord* RtfParser::findControlWord(std::string_view word, Destination destination)
{
    const std::vector<ControlWord>& table = controlWords();
    // Lands on the first row of the word. For an unknown word it lands on the next greater word or
    // on the end, and the loop below then does not run.
    auto row = std::lower_bound(table.begin(), table.end(), word,
                                [](const ControlWord& entry, std::string_view key) { return entry.word < key; });
    for (; row != table.end() && row->word == word; ++row) {
        // Tests the current destination against the row's set of destinations. For \f in body text
        // the font table's row comes first and fails here, so the search goes on to the row that
        // selects a font.
        if (row->where & in(destination))
            return &*row;
    }
    return nullptr;
}

} // namespace pellora::rtfreader
