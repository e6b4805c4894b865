#include "app/form1.h"

#include "hashing/digests.h"
#include "hashing/recipe.h"

using sigil::Digest;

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
    textBox7->setText(sigil::evaluateRecipe(recipeSteps(), input, digests));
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
