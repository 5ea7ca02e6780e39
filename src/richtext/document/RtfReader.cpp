/*
 * Answers questions about font names and default tab stops, and hands the reading of RTF to a
 * fresh RtfParser for each call.
 */
#include "richtext/document/RtfReader.h"

#include "richtext/document/rtfreader/RtfParser.h"

namespace pellora {

namespace {

// The result points into fontName and must not outlive it. "Foo-BoldItalic" gives "BoldItalic"; a
// name without a dash gives an empty view, so "Arial Black" does not count as bold.
QStringView styleOf(const QString& fontName)
{
    const qsizetype dash = fontName.indexOf(u'-');
    return dash < 0 ? QStringView() : QStringView(fontName).mid(dash + 1);
}

} // namespace

const QList<TabStop>& textSystemDefaultTabStops()
{
    // Built on the first call and shared afterwards, with stops at 28, 56 and so on up to 336.
    static const QList<TabStop> stops = [] {
        QList<TabStop> list;
        for (int i = 1; i <= 12; ++i)
            list.append(TabStop{28.0 * i, TabAlignment::left});
        return list;
    }();
    return stops;
}

bool isSystemFontName(const QString& fontName)
{
    return fontName.startsWith(u'.');
}

bool fontNameIsBold(const QString& fontName)
{
    const QStringView style = styleOf(fontName);
    return style.contains(QLatin1String("Bold"), Qt::CaseInsensitive) ||
           style.contains(QLatin1String("Black"), Qt::CaseInsensitive) ||
           style.contains(QLatin1String("Heavy"), Qt::CaseInsensitive);
}

bool fontNameIsItalic(const QString& fontName)
{
    const QStringView style = styleOf(fontName);
    return style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
           style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
}

RtfReadResult readRtf(const QByteArray& rtf, const RtfAttachmentLookup& lookup)
{
    return rtfreader::RtfParser(rtf, lookup).parse();
}

} // namespace pellora
