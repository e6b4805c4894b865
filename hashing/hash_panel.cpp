#include "app/form1.h"

#include "hashing/digests.h"
#include "hashing/recipe.h"

using sigil::Digest;

namespace {

// What getcustomized gives for `input`, when the input's five digests are known already: the first
// step the recipe recognises digests the input itself, so it takes the digest from `known`, and
// only the steps after it, over short digest texts, are computed. A long input is thus read once
// for the whole of OK, not once more for the recipe.
QString customDigest(const sigil::Store& store, const QString& input, const std::array<QString, 5>& known)
{
    const sigil::Table* recipe = store.table(QStringLiteral("customized"));
    if (!recipe || recipe->columnCount() == 0)
        return input;
    QStringList rest;
    QString first = input;
    bool recognised = false;
    for (int r = 0; r < recipe->rowCount(); ++r) {
        QString step = recipe->text(r, 0);
        if (recognised) {
            rest.append(std::move(step));
        } else if (const std::optional<Digest> digest = sigil::digestNamed(step)) {
            first = known[size_t(*digest)];
            recognised = true;
        }
    }
    return sigil::evaluateRecipe(rest, first);
}

} // namespace

QString Form1::getMd5Hash(const QString& input)
{
    return sigil::digestHex(Digest::Md5, input);
}

QString Form1::getSha1Hash(const QString& input)
{
    return sigil::digestHex(Digest::Sha1, input);
}

QString Form1::getSha256(const QString& input)
{
    return sigil::digestHex(Digest::Sha256, input);
}

QString Form1::getSha384(const QString& input)
{
    return sigil::digestHex(Digest::Sha384, input);
}

QString Form1::getSha512(const QString& input)
{
    return sigil::digestHex(Digest::Sha512, input);
}

void Form1::fillDigestBoxes(const QString& input)
{
    // The five digests of the input in one pass over its bytes. The boxes get exactly what
    // getMd5Hash and the others would give, in the same order, and the custom box what
    // getcustomized would.
    const std::array<QString, 5> digests = sigil::digestHexAll(input);
    const QString& md5 = digests[size_t(Digest::Md5)];
    label1->setText(md5);
    textBox2->setText(getMd5Hash(md5));
    textBox3->setText(digests[size_t(Digest::Sha1)]);
    textBox4->setText(digests[size_t(Digest::Sha256)]);
    textBox5->setText(digests[size_t(Digest::Sha384)]);
    textBox6->setText(digests[size_t(Digest::Sha512)]);
    textBox7->setText(customDigest(defaults, input, digests));
}

void Form1::button1_Click()
{
    fillDigestBoxes(textBox1->text());
    // Filing reads the boxes as they stand now. The name list, not the table, decides between
    // updating and adding.
    if (comboBox1->holdsExact(comboBox1->text()))
        editprogram();
    else
        addprogram();
}

void Form1::button5_Click()
{
    // Each assignment runs its whole chain (record lookup, input-change rule) before the next.
    comboBox1->setText(QString());
    textBox1->setText(QString());
    textBox2->setText(QString());
    label1->setText(QString());
}

void Form1::textBox1_TextChanged()
{
    label1->setText(QString());
    textBox2->setText(QString());
    textBox3->setText(QString());
    textBox4->setText(QString());
    textBox5->setText(QString());
    textBox6->setText(QString());
    textBox7->setText(QString());
}
