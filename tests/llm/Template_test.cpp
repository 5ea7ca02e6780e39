/*
 * Pins down the exact prompt text that templates build from a history, a new user message and a
 * thinking mode, since one stray space or newline changes what a model reads. Presets are compared
 * as complete prompts, while hand-built templates isolate single rules: markers given as token
 * ids, verbatim copying and dropping the last character. A last test covers the conversion between
 * quantization names and values.
 */
#include "llm/Quantization.h"
#include "llm/Template.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The new user message is not part of a case: the loop passes "Hello" for all of them, so expected
// must contain it.
struct PromptCase {
    const char* name;
    Template tmpl;
    History history;
    ThinkingMode mode;
    QString expected;
};

History exchange(const QString& user, const QString& bot)
{
    return {{Role::user, user}, {Role::bot, bot}};
}

TEST(Template, presetsRenderTheirExactPrompts)
{
    // History comes before the new message, and the mode decides the end: suppressed writes the
    // start and end markers back to back, enabled writes just the start so that the reply
    // continues inside it, and none writes neither.
    const std::vector<PromptCase> cases = {
        {"gemma none", Template::gemma(), {}, ThinkingMode::none,
         "<start_of_turn>user\nHello<end_of_turn>\n<start_of_turn>model\n"},
        {"gemma suppressed", Template::gemma(), {}, ThinkingMode::suppressed,
         "<start_of_turn>user\nHello<end_of_turn>\n<start_of_turn>model\n<think></think>"},
        {"gemma enabled", Template::gemma(), {}, ThinkingMode::enabled,
         "<start_of_turn>user\nHello<end_of_turn>\n<start_of_turn>model\n<think>"},
        {"gemma with history", Template::gemma(), exchange("Hi", "Hey"), ThinkingMode::none,
         "<start_of_turn>user\nHi<end_of_turn>\n<start_of_turn>model\nHey<end_of_turn>\n"
         "<start_of_turn>user\nHello<end_of_turn>\n<start_of_turn>model\n"},
        {"chatML with system prompt", Template::chatML(QStringLiteral("Be brief.")), exchange("Hi", "Hey"),
         ThinkingMode::enabled,
         "<|im_start|>system\nBe brief.<|im_end|>\n<|im_start|>user\nHi<|im_end|>\n"
         "<|im_start|>assistant\nHey<|im_end|>\n<|im_start|>user\nHello<|im_end|>\n"
         "<|im_start|>assistant\n<think>"},
        {"chatML without system prompt", Template::chatML(), {}, ThinkingMode::suppressed,
         "<|im_start|>user\nHello<|im_end|>\n<|im_start|>assistant\n<think></think>"},
        // No system block without a system prompt, and no thinking markers to add.
        {"alpaca suppressed", Template::alpaca(), {}, ThinkingMode::suppressed,
         "### Instruction:\nHello\n\n### Response:\n"},
        {"alpaca enabled with system prompt", Template::alpaca(QStringLiteral("Sys")), exchange("Hi", "Hey"),
         ThinkingMode::enabled,
         "Sys\n\n### Instruction:\nHi\n\n### Response:\nHey\n\n### Instruction:\nHello\n\n### Response:\n"},
        // The one-space bot prefix is dropped whole.
        {"llama with system prompt", Template::llama(QStringLiteral("Sys")), {}, ThinkingMode::none,
         "[INST] <<SYS>>\nSys\n<</SYS>>\n\nHello [/INST]"},
        {"llama with history", Template::llama(), exchange("Hi", "Hello there"), ThinkingMode::none,
         "[INST] Hi [/INST] Hello there</s><s>[INST] Hello [/INST]"},
        {"llama enabled", Template::llama(), {}, ThinkingMode::enabled, "[INST] Hello [/INST][THINK]"},
        {"mistral suppressed", Template::mistral(), exchange("Hi", "Hey"), ThinkingMode::suppressed,
         "[INST] Hi [/INST]Hey</s> [INST] Hello [/INST][THINK][/THINK]"},
    };
    for (const PromptCase& c : cases) {
        // Adds the case name to failures in this iteration; the trace ends with the scope.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tmpl.preprocess()(QStringLiteral("Hello"), c.history, c.mode), c.expected);
    }
}

TEST(Template, presetFields)
{
    const Template gemma = Template::gemma();
    EXPECT_EQ(gemma.stopSequence(), QStringLiteral("<end_of_turn>"));
    EXPECT_EQ(gemma.thinkingStart(), TokenSequence("<think>"));
    EXPECT_EQ(gemma.thinkingEnd(), TokenSequence("</think>"));
    // The getters return optionals, so this checks that no prompt is set rather than that it is
    // empty text.
    EXPECT_FALSE(gemma.systemPrompt());
    EXPECT_EQ(Template::alpaca().stopSequence(), QStringLiteral("###"));
    EXPECT_FALSE(Template::alpaca().thinkingStart());
    EXPECT_EQ(Template::llama().stopSequence(), QStringLiteral("</s>"));
    // This flag is why a llama prompt ends in "[/INST]" with no space, or goes straight on with
    // "[THINK]", while a past reply in the history keeps the space before it.
    EXPECT_TRUE(Template::llama().shouldDropLast());
    EXPECT_EQ(Template::chatML(QStringLiteral("S")).systemPrompt(), QStringLiteral("S"));
}

TEST(Template, tokenMarkersAreNeverWritten)
{
    // A TokenSequence made from a number holds a token id and has no text to put into a prompt, so
    // both modes must give the same plain prompt.
    const Template byTokens(QString(), std::nullopt, Template::Affixes{"U:", "\n"}, Template::Affixes{"B:", "\n"},
                            std::nullopt, TokenSequence(7), TokenSequence(8), std::nullopt, false);
    EXPECT_EQ(byTokens.prompt("x", {}, ThinkingMode::suppressed), "U:x\nB:");
    EXPECT_EQ(byTokens.prompt("x", {}, ThinkingMode::enabled), "U:x\nB:");

    // Here the start is text and the end is a token id. Enabled needs the start alone and writes
    // it; suppressed needs the pair and writes neither, as a lone "<t>" would open the thinking
    // without closing it.
    const Template mixed(QString(), std::nullopt, Template::Affixes{"U:", "\n"}, Template::Affixes{"B:", "\n"},
                         std::nullopt, TokenSequence("<t>"), TokenSequence(8), std::nullopt, false);
    EXPECT_EQ(mixed.prompt("x", {}, ThinkingMode::enabled), "U:x\nB:<t>");
    EXPECT_EQ(mixed.prompt("x", {}, ThinkingMode::suppressed), "U:x\nB:");
}

TEST(Template, turnsAreCopiedVerbatimAndBotEntriesUseTheBotPair)
{
    const Template gemma = Template::gemma();
    // The entry starts the history with a bot turn and contains the template's own end marker: the
    // role picks the affixes, not the place in the list, and the text is neither trimmed nor
    // escaped.
    const History history = {{Role::bot, "a <end_of_turn> b "}};
    EXPECT_EQ(gemma.prompt(" \n", history, ThinkingMode::none),
              "<start_of_turn>model\na <end_of_turn> b <end_of_turn>\n<start_of_turn>user\n \n<end_of_turn>\n"
              "<start_of_turn>model\n");
}

TEST(Template, dropLastRemovesOneWholeCharacter)
{
    // The last character is an emoji made of two UTF-16 code units plus a variation selector.
    const Template t(QString(), std::nullopt, std::nullopt, Template::Affixes{QString::fromUtf8("B\u2764\ufe0f"), {}},
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
    // The bot prefix is B, U+2764 and U+FE0F. Removing a single UTF-16 unit would leave the heart
    // behind, so "xB" shows that both units go as one character.
    EXPECT_EQ(t.prompt("x", {}, ThinkingMode::none), "xB");
    const Template empty(QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, true);
    // With no bot prefix there is nothing to drop, and the user's own "x" must survive.
    EXPECT_EQ(empty.prompt("x", {}, ThinkingMode::none), "x");
}

TEST(Template, preprocessKeepsItsOwnCopy)
{
    // The template is a temporary that is gone after this statement, so a callable that kept a
    // reference to it would dangle when it is called below.
    auto build = Template::gemma().preprocess();
    EXPECT_EQ(build("Hi", {}, ThinkingMode::none),
              "<start_of_turn>user\nHi<end_of_turn>\n<start_of_turn>model\n");
}

TEST(Quantization, rawValuesRoundTripAndAreCaseSensitive)
{
    EXPECT_EQ(quantizationFromRawValue("Q4_K_M"), Quantization::Q4_K_M);
    EXPECT_EQ(rawValue(Quantization::IQ2_XXS), "IQ2_XXS");
    EXPECT_EQ(quantizationFromRawValue("Q8_0"), Quantization::Q8_0);
    // Nothing is trimmed or case-folded: a near miss gives an empty optional, not the closest
    // value.
    EXPECT_FALSE(quantizationFromRawValue("q4_k_m"));
    EXPECT_FALSE(quantizationFromRawValue("Q4_K_M "));
    EXPECT_FALSE(quantizationFromRawValue(""));
}

} // namespace
} // namespace pellora
