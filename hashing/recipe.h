#pragma once

#include "hashing/digests.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The custom hash recipe as plain functions over the list of its step texts.
namespace sigil {

// The digest a step names: exactly "MD5", "SHA1", "SHA256", "SHA384" or "SHA512" (case-sensitive,
// nothing trimmed); any other text names none.
std::optional<Digest> digestNamed(const QString& step);

// Passes `input` through the steps in order: each recognised step replaces the current text by
// its digest text, any other step is skipped. No recognised step gives the input itself.
QString evaluateRecipe(const QStringList& steps, const QString& input);

// The same for an input whose five digest texts are known already (indexed by Digest, as digestHexAll
// gives them): the first recognised step takes its digest from `inputDigests` instead of reading the
// input again, so a long input is read once for all of OK.
QString evaluateRecipe(const QStringList& steps, const QString& input, const std::array<QString, 5>& inputDigests);

// The recipe formula: "Input" for no steps, else the last step's text wrapped around the formula of
// the steps before it, e.g. SHA1(MD5(Input)). Step texts are used as they are.
QString recipeFormula(const QStringList& steps);

// One more step wrapped around an existing formula: step + "(" + formula + ")".
QString wrapFormula(const QString& step, const QString& formula);

} // namespace sigil
