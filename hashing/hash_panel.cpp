#include "app/form1.h"

#include "hashing/digests.h"
#include "hashing/recipe.h"

#include <QStringList>

#include <algorithm>
#include <utility>

using sigil::Digest;

QString Form1::getMd5Hash(const QString& input) { return sigil::digestHex(Digest::Md5, input); }

QString Form1::getSha1Hash(const QString& input) { return sigil::digestHex(Digest::Sha1, input); }

QString Form1::getSha256(const QString& input) { return sigil::digestHex(Digest::Sha256, input); }

QString Form1::getSha384(const QString& input) { return sigil::digestHex(Digest::Sha384, input); }

QString Form1::getSha512(const QString& input) { return sigil::digestHex(Digest::Sha512, input); }

namespace {

// Why OK cannot compute its digests, one line per reason with the digests it concerns; empty when
// every digest can be computed.
QString unavailableDigests()
{
    QList<std::pair<QString, QStringList>> reasons;
    for (const sigil::DigestKind& kind : sigil::kDigestKinds) {
        const QString reason = sigil::digestUnavailable(kind.digest);
        if (reason.isEmpty())
            continue;
        auto same = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == reason; });
        if (same == reasons.end())
            same = reasons.insert(reasons.end(), {reason, {}});
        same->second.append(QLatin1String(kind.name));
    }
    QStringList lines;
    for (const auto& [reason, names] : reasons)
        lines.append(names.join(QStringLiteral(", ")) + QStringLiteral(": ") + reason);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool Form1::fillDigestBoxes(const QString& input)
{
    // Empty boxes and a record filed with empty digests would pass for a result: a digest that
    // cannot be computed stops OK before any box or record changes.
    if (const QString unavailable = unavailableDigests(); !unavailable.isEmpty()) {
        showMessage(QMessageBox::Warning, tr("The digests cannot be computed, so OK has changed no box and filed "
                                             "nothing.\n\n%1")
                                              .arg(unavailable));
        return false;
    }
    // The five digests of the input in one pass over its bytes. The boxes get exactly what
    // getMd5Hash and the others would give, in the same order, and the custom box what
    // getcustomized would.
    const std::array<QString, 5> digests = sigil::digestHexAll(input);
    const QString& md5 = digests[size_t(Digest::Md5)];
    const QString twoMd5 = getMd5Hash(md5);
    const QStringList steps = recipeSteps();
    const QString custom = sigil::evaluateRecipe(steps, input, digests);
    // A computed digest text is never empty (the custom one is the input itself when no step names a
    // digest), so an empty one failed inside OpenSSL although the algorithm is there.
    const bool recipeDigests = std::any_of(steps.begin(), steps.end(),
                                           [](const QString& step) { return sigil::digestNamed(step).has_value(); });
    if (std::any_of(digests.begin(), digests.end(), [](const QString& d) { return d.isEmpty(); }) || twoMd5.isEmpty()
        || (recipeDigests && custom.isEmpty())) {
        showMessage(QMessageBox::Warning, tr("OpenSSL failed while computing the digests, so OK has changed no box "
                                             "and filed nothing."));
        return false;
    }
    label1->setText(md5);
    textBox2->setText(twoMd5);
    textBox3->setText(digests[size_t(Digest::Sha1)]);
    textBox4->setText(digests[size_t(Digest::Sha256)]);
    textBox5->setText(digests[size_t(Digest::Sha384)]);
    textBox6->setText(digests[size_t(Digest::Sha512)]);
    textBox7->setText(custom);
    return true;
}

void Form1::button1_Click()
{
    if (!fillDigestBoxes(textBox1->text()))
        return;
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
