// The custom hash recipe: recognising step names, evaluating a chain of steps, and spelling the chain
// as a nested formula.

#include "hashing/digests.h"
#include "hashing/recipe.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using sigil::Digest;
using sigil::digestNamed;
using sigil::evaluateRecipe;
using sigil::recipeFormula;
using sigil::wrapFormula;

// ---------------------------------------------------------------------------------------------------------------------
// Step names.

TEST(DigestNamed, RecognisesExactlyTheFiveNames)
{
    // The accepted spellings are exact: upper case and no hyphen. A digest added to the program
    // needs a row here and one in the table of single steps further down.
    const std::vector<std::pair<QString, Digest>> names{{QStringLiteral("MD5"), Digest::Md5},
                                                        {QStringLiteral("SHA1"), Digest::Sha1},
                                                        {QStringLiteral("SHA256"), Digest::Sha256},
                                                        {QStringLiteral("SHA384"), Digest::Sha384},
                                                        {QStringLiteral("SHA512"), Digest::Sha512}};
    for (const auto& [name, digest] : names) {
        SCOPED_TRACE(name.toStdString());
        // The expected value is wrapped in an optional so that an unrecognised name shows up as a
        // failed comparison; dereferencing the result instead would be undefined for an empty one.
        EXPECT_EQ(digestNamed(name), std::optional<Digest>(digest));
    }

    // Near misses, one kind of slip each: wrong case, a hyphen, a space before or after, a line
    // end, a name cut short or with a digit too many, and the null string. "Input" is here because
    // formulas use that word for the innermost text, yet it names no step.
    const QStringList unrecognised{QStringLiteral("md5"),     QStringLiteral("Sha1"),    QStringLiteral("SHA-1"),
                                   QStringLiteral(" MD5"),    QStringLiteral("MD5 "),    QString(),
                                   QStringLiteral("SHA"),     QStringLiteral("sha256"),  QStringLiteral("SHA-256"),
                                   QStringLiteral("MD5\r\n"), QStringLiteral("SHA5121"), QStringLiteral("Input")};
    for (const QString& value : unrecognised) {
        // The quotes make leading and trailing spaces, and the empty name, visible in a failure
        // message.
        SCOPED_TRACE('"' + value.toStdString() + '"');
        EXPECT_EQ(digestNamed(value), std::nullopt);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Evaluation. Expected texts were computed independently of this program.

struct Evaluation {
    // Used only to print the row when a test fails; it plays no part in the evaluation.
    const char* label;
    // In order of application: the first recognised name digests the input, and the last one gives
    // the result.
    QStringList steps;
    QString input;
    QString expected;
};

// Has to stand in the same namespace as the struct, where GoogleTest finds it by
// argument-dependent lookup. Without it a failure would dump the object's raw bytes.
void PrintTo(const Evaluation& e, std::ostream* os) { *os << e.label; }

// These two strings must stay above the table that copies them: objects at namespace scope in one
// source file are initialised in the order they are written.
const QString kAbc = QStringLiteral("abc");
const QString kMd5OfAbc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

// Between steps the lower-case hex text is passed on, not the raw digest. For "abc", MD5 then SHA1
// is the SHA1 of the 32 characters "900150983cd2...", not of the 16 bytes they stand for. A step
// with an unknown name leaves the text as it was, so the row with "md5", "SHA-1" and "SHA1 " mixed
// in expects the same result as plain MD5 then SHA1.
const std::vector<Evaluation> kEvaluations{
    {"empty recipe gives the input", {}, kAbc, kAbc},
    {"empty recipe keeps non-ASCII input as it is",
     {},
     QStringLiteral("caf\u00e9 \u4e2d\r\n"),
     QStringLiteral("caf\u00e9 \u4e2d\r\n")},
    {"only unrecognised steps give the input",
     {QStringLiteral("md5"), QStringLiteral("Sha1"), QStringLiteral("SHA-1"), QStringLiteral(" MD5"),
      QStringLiteral("MD5 "), QString()},
     kAbc,
     kAbc},
    {"MD5 alone", {QStringLiteral("MD5")}, kAbc, kMd5OfAbc},
    {"SHA1 alone", {QStringLiteral("SHA1")}, kAbc, QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d")},
    {"SHA256 alone",
     {QStringLiteral("SHA256")},
     kAbc,
     QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
    {"SHA384 alone",
     {QStringLiteral("SHA384")},
     kAbc,
     QStringLiteral("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded163"
                    "1a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7")},
    {"SHA512 alone",
     {QStringLiteral("SHA512")},
     kAbc,
     QStringLiteral("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f")},
    {"MD5 then SHA1",
     {QStringLiteral("MD5"), QStringLiteral("SHA1")},
     kAbc,
     QStringLiteral("b349e67445488ae1fad84633400057e759a46fb3")},
    {"SHA1 then MD5",
     {QStringLiteral("SHA1"), QStringLiteral("MD5")},
     kAbc,
     QStringLiteral("74076346dee6d87ffe0f2f069dda57bb")},
    {"MD5 twice is the 2x MD5",
     {QStringLiteral("MD5"), QStringLiteral("MD5")},
     kAbc,
     QStringLiteral("ec0405c5aef93e771cd80e0db180b88b")},
    {"SHA1 three times digests three times",
     {QStringLiteral("SHA1"), QStringLiteral("SHA1"), QStringLiteral("SHA1")},
     kAbc,
     QStringLiteral("86d431a290d3ff6078b5907e6ac1405d7059dcc5")},
    {"unrecognised steps between are skipped",
     {QStringLiteral("md5"), QStringLiteral("MD5"), QStringLiteral("SHA-1"), QStringLiteral("SHA1 "),
      QStringLiteral("SHA1")},
     kAbc,
     QStringLiteral("b349e67445488ae1fad84633400057e759a46fb3")},
    {"empty input digests zero bytes",
     {QStringLiteral("SHA256")},
     QString(),
     QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
    {"empty input through two steps",
     {QStringLiteral("MD5"), QStringLiteral("MD5")},
     QString(),
     QStringLiteral("74be16979710d4c4e7c6647856088456")},
    // MD5 of the single byte E9: the first recognised step takes the code-page bytes, not UTF-8 (C3 A9).
    {"first recognised step digests the code-page bytes",
     {QStringLiteral("foo"), QStringLiteral("MD5")},
     QStringLiteral("\u00e9"),
     QStringLiteral("3406877694691ddd1dfb0aca54681407")},
};

// Carries no state beyond the row. The plain TESTs below may share the name because the
// instantiated suite is registered as Recipes/RecipeEvaluation, a suite of its own.
class RecipeEvaluation : public ::testing::TestWithParam<Evaluation> {};

TEST_P(RecipeEvaluation, GivesTheExpectedText)
{
    const Evaluation& e = GetParam();
    EXPECT_EQ(evaluateRecipe(e.steps, e.input), e.expected);
}

// OK hands over the five digests it has just taken; the recipe must come out the same.
TEST_P(RecipeEvaluation, GivesTheSameTextFromTheInputsKnownDigests)
{
    const Evaluation& e = GetParam();
    // Rows without a recognised step matter here too: the digests are handed over all the same,
    // and the input must still come back unchanged.
    EXPECT_EQ(evaluateRecipe(e.steps, e.input, sigil::digestHexAll(e.input)), e.expected);
}

// No name generator is given, so the tests are numbered by row. A row inserted in the middle
// renumbers those after it, which affects any filter that picks a test by number.
INSTANTIATE_TEST_SUITE_P(Recipes, RecipeEvaluation, ::testing::ValuesIn(kEvaluations));

// Only the first recognised step takes its text from the known digests; every later step digests the
// text before it, and a recipe without a recognised step gives the input itself.
TEST(RecipeEvaluation, KnownDigestsStandInForTheFirstRecognisedStepOnly)
{
    // Texts that no digest could produce, so a result shows whether it was copied from the array
    // or computed. Their order is that of the Digest values, which serve as the index.
    const std::array<QString, 5> known{QStringLiteral("m"), QStringLiteral("s1"), QStringLiteral("s256"),
                                       QStringLiteral("s384"), QStringLiteral("s512")};
    const QString input = QStringLiteral("abc");
    // "x" is skipped, so SHA256 counts as the first recognised step although it is second in the
    // list, and its entry comes back verbatim.
    EXPECT_EQ(evaluateRecipe({QStringLiteral("x"), QStringLiteral("SHA256")}, input, known), QStringLiteral("s256"));
    // MD5 must digest the four characters "s384"; taking its own entry would give "m".
    EXPECT_EQ(evaluateRecipe({QStringLiteral("SHA384"), QStringLiteral("MD5")}, input, known),
              sigil::digestHex(Digest::Md5, QStringLiteral("s384")));
    // The same name twice: the first MD5 becomes "m", the second is computed from "m", and SHA1
    // digests that hex text. Looking up every step in the array would end in "s1".
    EXPECT_EQ(evaluateRecipe({QStringLiteral("MD5"), QStringLiteral("MD5"), QStringLiteral("SHA1")}, input, known),
              sigil::digestHex(Digest::Sha1, sigil::digestHex(Digest::Md5, QStringLiteral("m"))));
    EXPECT_EQ(evaluateRecipe({QStringLiteral("md5")}, input, known), input);
    EXPECT_EQ(evaluateRecipe({}, input, known), input);
}

// The recipe takes the same path as the digest boxes, so MD5 then MD5 always matches the 2x MD5 box and a
// single step always matches its own box, whatever the text.
TEST(RecipeEvaluation, AgreesWithTheDigestBoxesForAnyText)
{
    // The third text mixes characters that Windows-1252 has with some it lacks: its code-page
    // bytes are 80 E9 3F 3F 3F, the surrogate pair giving two question marks. The others cover
    // empty input, trailing white space with a line end, and a long run.
    const QStringList inputs{QString(), QStringLiteral("abc \r\n"), QStringLiteral("\u20ac\u00e9\u4e2d\U0001F600"),
                             QString(10000, QLatin1Char('q'))};
    const std::vector<std::pair<QString, Digest>> single{{QStringLiteral("MD5"), Digest::Md5},
                                                         {QStringLiteral("SHA1"), Digest::Sha1},
                                                         {QStringLiteral("SHA256"), Digest::Sha256},
                                                         {QStringLiteral("SHA384"), Digest::Sha384},
                                                         {QStringLiteral("SHA512"), Digest::Sha512}};
    for (const QString& input : inputs) {
        // Cut to 20 characters so that the 10000-character text does not flood the failure
        // message.
        SCOPED_TRACE('"' + input.left(20).toStdString() + '"');
        const QString md5 = sigil::digestHex(Digest::Md5, input);
        EXPECT_EQ(evaluateRecipe({QStringLiteral("MD5"), QStringLiteral("MD5")}, input),
                  sigil::digestHex(Digest::Md5, md5));
        EXPECT_EQ(evaluateRecipe({QStringLiteral("bogus"), QStringLiteral("MD5")}, input), md5);
        for (const auto& [name, digest] : single)
            EXPECT_EQ(evaluateRecipe({name}, input), sigil::digestHex(digest, input)) << name.toStdString();
    }
}

TEST(RecipeEvaluation, ResultLengthFollowsTheLastRecognisedStep)
{
    // Hex text has two characters per digest byte, so MD5's 16 bytes give 32. In the third row
    // "sha1" is not a recognised name, so the length stays at SHA384's 96 instead of becoming 40;
    // the empty last step of the fourth row is passed over likewise.
    const std::vector<std::pair<QStringList, qsizetype>> cases{
        {{QStringLiteral("SHA512"), QStringLiteral("MD5")}, 32},
        {{QStringLiteral("MD5"), QStringLiteral("SHA512")}, 128},
        {{QStringLiteral("SHA384"), QStringLiteral("sha1")}, 96},
        {{QStringLiteral("MD5"), QStringLiteral("SHA256"), QString()}, 64},
    };
    for (const auto& [steps, length] : cases) {
        SCOPED_TRACE(testing::PrintToString(steps));
        EXPECT_EQ(evaluateRecipe(steps, QStringLiteral("some input text")).size(), length);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Formula.

struct Formula {
    QStringList steps;
    QString expected;
};

// A row has no label, so its steps identify it.
void PrintTo(const Formula& f, std::ostream* os) { PrintTo(f.steps, os); }

// Unlike evaluation, the formula leaves no step out: {"foo", "MD5"} evaluates as MD5 alone but is
// spelled MD5(foo(Input)). Names go in without trimming or escaping. " md5 " first gives " md5
// (Input)", then "a(b" makes it "a(b( md5 (Input))", whose brackets do not balance.
const std::vector<Formula> kFormulas{
    {{}, QStringLiteral("Input")},
    {{QStringLiteral("MD5")}, QStringLiteral("MD5(Input)")},
    {{QStringLiteral("MD5"), QStringLiteral("SHA1")}, QStringLiteral("SHA1(MD5(Input))")},
    {{QStringLiteral("SHA256"), QStringLiteral("SHA256")}, QStringLiteral("SHA256(SHA256(Input))")},
    {{QStringLiteral("MD5"), QStringLiteral("SHA1"), QStringLiteral("MD5")}, QStringLiteral("MD5(SHA1(MD5(Input)))")},
    {{QString()}, QStringLiteral("(Input)")},
    {{QString(), QString()}, QStringLiteral("((Input))")},
    {{QStringLiteral("foo"), QStringLiteral("MD5")}, QStringLiteral("MD5(foo(Input))")},
    {{QStringLiteral(" md5 "), QStringLiteral("a(b")}, QStringLiteral("a(b( md5 (Input))")},
};

class RecipeFormula : public ::testing::TestWithParam<Formula> {};

TEST_P(RecipeFormula, SpellsTheStepsInsideOut) { EXPECT_EQ(recipeFormula(GetParam().steps), GetParam().expected); }

// The editor wraps its label one step at a time; that must always end where the formula does.
TEST_P(RecipeFormula, WrappingStepByStepGivesTheSameFormula)
{
    // The formula of an empty recipe, "Input", is the starting text for the wrapping.
    QString formula = recipeFormula({});
    for (const QString& step : GetParam().steps)
        formula = wrapFormula(step, formula);
    EXPECT_EQ(formula, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Formulas, RecipeFormula, ::testing::ValuesIn(kFormulas));

TEST(RecipeFormula, LongRecipeMatchesStepwiseWrapping)
{
    // Six names, so step i has the name at i % 6. The last step, 499, is SHA1, and the ones before
    // it are MD5, x and SHA512, which is how the formula must begin when read from the outside in.
    const QStringList names{QStringLiteral("MD5"),    QStringLiteral("SHA1"),   QStringLiteral("SHA256"),
                            QStringLiteral("SHA384"), QStringLiteral("SHA512"), QStringLiteral("x")};
    QStringList steps;
    QString wrapped = QStringLiteral("Input");
    for (int i = 0; i < 500; ++i) {
        steps << names[i % names.size()];
        wrapped = wrapFormula(steps.last(), wrapped);
    }
    const QString formula = recipeFormula(steps);
    EXPECT_EQ(formula, wrapped);
    // This check and the next do not rely on wrapFormula, so a mistake shared by both ways of
    // building the formula would still show.
    EXPECT_TRUE(formula.startsWith(QStringLiteral("SHA1(MD5(x(SHA512(")));
    // 500 steps close 500 brackets: one belongs to the innermost "MD5(Input)", the other 499
    // follow it.
    EXPECT_TRUE(formula.endsWith(QStringLiteral("MD5(Input)") + QString(499, QLatin1Char(')'))));
}

TEST(WrapFormula, PutsTheStepAroundTheFormulaAsItIs)
{
    EXPECT_EQ(wrapFormula(QStringLiteral("SHA1"), QStringLiteral("MD5(Input)")), QStringLiteral("SHA1(MD5(Input))"));
    // The brackets appear even when both the step and the formula are empty.
    EXPECT_EQ(wrapFormula(QString(), QString()), QStringLiteral("()"));
    EXPECT_EQ(wrapFormula(QStringLiteral(" a "), QStringLiteral("b")), QStringLiteral(" a (b)"));
}

} // namespace
