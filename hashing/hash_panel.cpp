#include "app/form1.h"

#include "hashing/ansi_codepage.h"
#include "hashing/digests.h"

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
    // The input's code-page bytes are the same for all five digests: convert them once. The boxes
    // get exactly what getMd5Hash and the others would give, in the same order.
    const QByteArray bytes = sigil::toAnsiBytes(input);
    const QString md5 = sigil::digestHexOfBytes(Digest::Md5, bytes);
    label1->setText(md5);
    textBox2->setText(getMd5Hash(md5));
    textBox3->setText(sigil::digestHexOfBytes(Digest::Sha1, bytes));
    textBox4->setText(sigil::digestHexOfBytes(Digest::Sha256, bytes));
    textBox5->setText(sigil::digestHexOfBytes(Digest::Sha384, bytes));
    textBox6->setText(sigil::digestHexOfBytes(Digest::Sha512, bytes));
    textBox7->setText(getcustomized(input));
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
