#include "hashing/recipe.h"

namespace sigil {

std::optional<Digest> digestNamed(const QString& step)
{
    // Exact, case-sensitive equality, tested in the table's order.
    for (const DigestKind& kind : kDigestKinds) {
        if (step == QLatin1String(kind.name))
            return kind.digest;
    }
    return std::nullopt;
}

namespace {

QString evaluate(const QStringList& steps, const QString& input, const std::array<QString, 5>* inputDigests)
{
    // Each step digests the previous step's digest text, not its raw bytes; only the first recognised
    // step sees the input's own code-page bytes, as every later text is plain hexadecimal.
    QString current = input;
    bool first = true;
    for (const QString& step : steps) {
        if (const std::optional<Digest> digest = digestNamed(step)) {
            current = first && inputDigests ? (*inputDigests)[size_t(*digest)] : digestHex(*digest, current);
            first = false;
        }
    }
    return current;
}

} // namespace

QString evaluateRecipe(const QStringList& steps, const QString& input) { return evaluate(steps, input, nullptr); }

QString evaluateRecipe(const QStringList& steps, const QString& input, const std::array<QString, 5>& inputDigests)
{
    return evaluate(steps, input, &inputDigests);
}

QString recipeFormula(const QStringList& steps)
{
    // Written outside-in in one pass: a recipe loaded from a hand-edited file may be long, and wrapping
    // the formula once per step would copy it over and over.
    static constexpr QLatin1String input("Input");
    qsizetype length = input.size() + 2 * steps.size();
    for (const QString& step : steps)
        length += step.size();

    QString formula;
    formula.reserve(length);
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        formula += *it;
        formula += QLatin1Char('(');
    }
    formula += input;
    formula += QString(steps.size(), QLatin1Char(')'));
    return formula;
}

QString wrapFormula(const QString& step, const QString& formula)
{
    QString wrapped;
    wrapped.reserve(step.size() + formula.size() + 2);
    wrapped += step;
    wrapped += QLatin1Char('(');
    wrapped += formula;
    wrapped += QLatin1Char(')');
    return wrapped;
}

} // namespace sigil
