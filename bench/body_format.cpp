// Writing and reading a large note body: about 5 MB with 20 images and 2,000 paragraphs of mixed
// formatting (headings, bold and italic words, links, lists, checkboxes, emoji).
#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "store/body/NoteBody.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace pellora;

namespace {

TextAttributes body(double size = 15, bool bold = false, bool italic = false)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(size, bold, italic);
    attributes.colorRole = ColorRole::label;
    return attributes;
}

AttributedText largeBody()
{
    std::mt19937 random(42);
    AttributedText text;
    const QString words = QStringLiteral(
        "The quarterly review covers shipping, the new warehouse layout and a caf\u00E9 budget \U0001F4E6; "
        "numbers are rounded and the open questions are listed at the end of each section. ");
    for (int paragraph = 0; paragraph < 2000; ++paragraph) {
        if (paragraph % 100 == 50) {
            // An image of about 200 KB, its bytes as incompressible as a real photo's.
            QByteArray bytes(200 * 1024, Qt::Uninitialized);
            for (char& byte : bytes)
                byte = char(random());
            TextAttributes picture;
            picture.font = TextFont::system(15);
            picture.attachment = TextAttachment{paragraph % 200 == 50 ? pngImageFileName() : jpegImageFileName(), bytes,
                                                500, 375};
            text.append(QString(QChar(kAttachmentCharacter)), picture);
            text.append(QStringLiteral("\n"), body());
            continue;
        }
        if (paragraph % 40 == 0) {
            text.append(QStringLiteral("Section %1\n").arg(paragraph / 40 + 1), body(22, true));
            continue;
        }
        if (paragraph % 40 == 20) {
            text.append(QStringLiteral("Details %1\n").arg(paragraph), body(18, true));
            continue;
        }
        switch (paragraph % 5) {
        case 1: text.append(bulletMarker(), body()); break;
        case 2: text.append(QString::number(paragraph % 9 + 1) + QStringLiteral(". "), body()); break;
        case 3: {
            TextAttributes box = body();
            box.checkboxID = newCheckboxID();
            box.checkboxState = paragraph % 2 == 0;
            text.append(QString(QChar(paragraph % 2 == 0 ? kDoneCheckboxCharacter : kOpenCheckboxCharacter)), box);
            text.append(QStringLiteral(" "), body());
            break;
        }
        default: break;
        }
        TextAttributes indented = body();
        if (paragraph % 7 == 0)
            indented.paragraph = ParagraphStyle{24, 24, {}};
        text.append(words, indented);
        text.append(QStringLiteral("important"), body(15, true));
        text.append(QStringLiteral(" and "), indented);
        text.append(QStringLiteral("emphasised"), body(15, false, true));
        text.append(QStringLiteral(" "), indented);
        if (paragraph % 10 == 0) {
            TextAttributes link = body();
            link.link = QStringLiteral("pellora://note/8A1F0C3E-2B4D-4E5F-9A6B-%1").arg(paragraph, 12, 10, QChar(u'0'));
            link.colorRole = ColorRole::link;
            text.append(QStringLiteral("related note"), link);
        }
        text.append(words, indented);
        text.append(QStringLiteral("\n"), indented);
    }
    return text;
}

const AttributedText& sharedBody()
{
    static const AttributedText text = largeBody();
    return text;
}

const QByteArray& sharedStoredBody()
{
    static const QByteArray data = encodeNoteBody(sharedBody()).body.value().richTextData;
    return data;
}

void BM_WriteBody(benchmark::State& state)
{
    const AttributedText& text = sharedBody();
    qsizetype size = 0;
    for (auto _ : state) {
        NoteBodyEncoding encoding = encodeNoteBody(text);
        size = encoding.body->richTextData.size();
        benchmark::DoNotOptimize(encoding);
    }
    state.counters["stored_MB"] = double(size) / 1e6;
    state.counters["paragraphs"] = 2000;
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteBody)->Unit(benchmark::kMillisecond);

void BM_ReadBody(benchmark::State& state)
{
    const QByteArray& data = sharedStoredBody();
    int length = 0;
    for (auto _ : state) {
        std::optional<AttributedText> text = attributedText(data);
        length = text->length();
        benchmark::DoNotOptimize(text);
    }
    state.counters["stored_MB"] = double(data.size()) / 1e6;
    state.counters["characters"] = length;
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ReadBody)->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& state)
{
    const QByteArray& data = sharedStoredBody();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainText(data, QString()));
    state.SetBytesProcessed(state.iterations() * sharedStoredBody().size());
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
