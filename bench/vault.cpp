/*
 * Generates the data the benchmarks work on: whole vault files, single records, long texts and a
 * file that declares a million tables. Everything random comes from a seeded generator, so the
 * same arguments give the same bytes on every run. record() draws a name and a code and computes
 * the digests over them, and writeVault() streams such records out behind a schema, followed by
 * the recipe. The order of the random draws is part of the result: adding or moving one changes
 * all that is drawn after it.
 */
#include "bench/vault.h"

#include "hashing/ansi_codepage.h"
#include "hashing/recipe.h"
#include "store/schema.h"

#include <QFile>

#include <iterator>

#include <openssl/evp.h>

namespace sigil::bench {

namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    int between(int low, int high) { return low + int(next() % uint64_t(high - low + 1)); }

private:
    uint64_t m_state;
};

constexpr uint64_t kSeed = 0x5167696C5661756CULL;

QString hexDigest(const EVP_MD* type, const QByteArray& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &length, type, nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(length)).toHex());
}

// The step must be a name digestNamed() knows, as its result is dereferenced at once; the steps
// come from recipe().
const EVP_MD* stepDigest(const QString& step)
{
    return EVP_get_digestbyname(sigil::kDigestKinds[size_t(*sigil::digestNamed(step))].name);
}

QString name(Random& random)
{
    // The 62 letters and digits have to stay in front, because the first and last characters of a
    // name are picked from that range alone. The whole set is 66, the array size less its
    // terminator.
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.";
    const int length = random.between(4, 40);
    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i) {
        // No blank at either end: names are typed, and nobody types a trailing blank on purpose.
        const int range = (i == 0 || i == length - 1) ? 62 : int(sizeof kChars) - 1;
        s += QLatin1Char(kChars[random.between(0, range - 1)]);
    }
    return s;
}

QString code(Random& random)
{
    // Latin letters with accents, typographic punctuation, the euro sign (all in Windows-1252) and two
    // characters that Windows-1252 lacks (one of them outside the BMP, a surrogate pair).
    static const QString kNonAscii = QStringLiteral("éüßñÅ€“”—漢😀");
    const bool multiLine = random.next() % 10 == 0;
    const bool nonAscii = random.next() % 20 == 0;
    const int length = random.between(20, 2000);
    QString s;
    // The last piece added can be two units long, so a text may end one past its length: 19 of 20
    // units plus CR LF makes 21.
    s.reserve(length + 2);
    while (s.size() < length) {
        // The size test keeps a text from starting with a line break. Texts that are not
        // multi-line skip the draw altogether.
        if (multiLine && s.size() > 0 && random.next() % 60 == 0) {
            s += QLatin1String("\r\n");
        } else if (nonAscii && random.next() % 16 == 0) {
            // Picks a UTF-16 unit, not a character. Landing on either half of the surrogate pair
            // adds both halves, so no text holds a lone one.
            const int at = random.between(0, int(kNonAscii.size()) - 1);
            if (kNonAscii[at].isLowSurrogate())
                s += kNonAscii.mid(at - 1, 2);
            else if (kNonAscii[at].isHighSurrogate())
                s += kNonAscii.mid(at, 2);
            else
                s += kNonAscii[at];
        } else {
            s += QLatin1Char(char(random.between(0x20, 0x7E)));
        }
    }
    return s;
}

void appendEscaped(QByteArray& out, const QString& text)
{
    // As an XML writer escapes element text; CR LF stays as it is, as files of this format hold it.
    const QByteArray utf8 = text.toUtf8();
    // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and cannot be mistaken for one of these three.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

} // namespace

// The order counts, since each step digests the result of the one before. The vault lists the same
// steps as its customized rows.
QStringList recipe()
{
    return {QStringLiteral("SHA256"), QStringLiteral("MD5"), QStringLiteral("SHA1"), QStringLiteral("SHA512"),
            QStringLiteral("SHA384")};
}

Record record(int i)
{
    // Seeded from the index alone, so a record can be made without those before it, and record 50
    // is the same in a vault of 100 as in one of 100000.
    Random random(kSeed ^ (uint64_t(i) * 0xD1B54A32D192ED03ULL));
    Record r;
    r.name = name(random);
    r.code = code(random);
    // The digests cover the ANSI bytes of the code, whereas the file stores the text as UTF-8.
    const QByteArray bytes = toAnsiBytes(r.code);
    r.md5 = hexDigest(EVP_md5(), bytes);
    // Digests the 32 hex digits as text, not the 16 raw bytes.
    r.twoMd5 = hexDigest(EVP_md5(), r.md5.toLatin1());
    r.sha1 = hexDigest(EVP_sha1(), bytes);
    r.sha256 = hexDigest(EVP_sha256(), bytes);
    r.sha384 = hexDigest(EVP_sha384(), bytes);
    r.sha512 = hexDigest(EVP_sha512(), bytes);
    // The chain starts from the code's bytes; every later step digests the hex text of the
    // previous one. The value kept is that of the last step, SHA384, 96 digits long.
    QByteArray current = bytes;
    for (const QString& step : recipe()) {
        r.mxh = hexDigest(stepDigest(step), current);
        current = r.mxh.toLatin1();
    }
    return r;
}

// Replaces the file at path and returns its size in bytes, or -1 when opening or writing fails, in
// which case a partial file can remain.
qint64 writeVault(const QString& path, int records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray out;
    out.reserve(1 << 20);
    out += "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<NewDataSet>\r\n"
           "  <xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">\r\n"
           "    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\" msdata:Locale=\"en-US\">\r\n"
           "      <xs:complexType>\r\n        <xs:choice maxOccurs=\"unbounded\">\r\n"
           "          <xs:element name=\"programs\">\r\n            <xs:complexType>\r\n"
           "              <xs:sequence>\r\n";
    for (const QString& column : programColumnNames()) {
        out += "                <xs:element name=\"";
        out += column.toLatin1();
        out += "\" type=\"xs:string\" minOccurs=\"0\" />\r\n";
    }
    out += "              </xs:sequence>\r\n            </xs:complexType>\r\n          </xs:element>\r\n"
           "          <xs:element name=\"customized\">\r\n            <xs:complexType>\r\n"
           "              <xs:sequence>\r\n"
           "                <xs:element name=\"Hash\" type=\"xs:string\" minOccurs=\"0\" />\r\n"
           "              </xs:sequence>\r\n            </xs:complexType>\r\n          </xs:element>\r\n"
           "        </xs:choice>\r\n      </xs:complexType>\r\n    </xs:element>\r\n  </xs:schema>\r\n";

    // The tags are the same for each record, so they are put together once, from the same column
    // names the schema above declares.
    QByteArray openTags[kProgramColumnCount];
    QByteArray closeTags[kProgramColumnCount];
    for (int c = 0; c < kProgramColumnCount; ++c) {
        const QByteArray name = programColumnNames()[c].toLatin1();
        openTags[c] = "    <" + name + '>';
        closeTags[c] = "</" + name + ">\r\n";
    }
    for (int i = 0; i < records; ++i) {
        const Record r = record(i);
        // In column order.
        const QString* values[] = {&r.name,   &r.code,   &r.md5,    &r.twoMd5, &r.sha1,
                                   &r.sha256, &r.sha384, &r.sha512, &r.mxh};
        // Catches a changed number of columns, but not a changed order, which has to be kept by
        // hand.
        static_assert(std::size(values) == kProgramColumnCount);
        out += "  <programs>\r\n";
        for (int c = 0; c < kProgramColumnCount; ++c) {
            out += openTags[c];
            appendEscaped(out, *values[c]);
            out += closeTags[c];
        }
        out += "  </programs>\r\n";
        // Written out 16 KiB short of the reserved 1 MiB, which leaves room for one more record: a
        // code of 2001 units, each escaped to five bytes, takes about 10 KB.
        if (out.size() > (1 << 20) - 16384) {
            if (file.write(out) != out.size())
                return -1;
            // Empties the buffer but keeps its reserved memory for the next batch.
            out.resize(0);
        }
    }
    for (const QString& step : recipe()) {
        out += "  <customized>\r\n    <Hash>";
        appendEscaped(out, step);
        out += "</Hash>\r\n  </customized>\r\n";
    }
    out += "</NewDataSet>";
    // The flush brings out errors that buffered writes have not yet shown.
    if (file.write(out) != out.size() || !file.flush())
        return -1;
    return file.size();
}

QString asciiText(qsizetype length, uint64_t seed)
{
    Random random(seed);
    QString s(length, Qt::Uninitialized);
    QChar* p = s.data();
    for (qsizetype i = 0; i < length; ++i) {
        // A line break needs two places, so none is started on the last one and the text has
        // exactly the length asked for.
        if (i + 1 < length && random.next() % 64 == 0) {
            p[i++] = QLatin1Char('\r');
            p[i] = QLatin1Char('\n');
        } else {
            p[i] = QLatin1Char(char(random.between(0x20, 0x7E)));
        }
    }
    return s;
}

// lineLength and lineBreak must not both be empty, or the text would never grow.
QString linedText(qsizetype length, int lineLength, const QString& lineBreak, uint64_t seed)
{
    Random random(seed);
    QString s;
    s.reserve(length + lineBreak.size());
    while (s.size() < length) {
        for (int i = 0; i < lineLength; ++i)
            s += QLatin1Char(char(random.between(0x20, 0x7E)));
        s += lineBreak;
    }
    // Cuts the last line to fit, possibly inside a break: length 10 with lines of 4 and CR LF
    // grows to 12, then loses its final break.
    s.truncate(length);
    return s;
}

QByteArray millionTablesFile()
{
    QByteArray bytes;
    bytes.reserve(80 * 1000 * 1000);
    bytes += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>\n  <xs:schema id=\"NewDataSet\" "
             "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">\n"
             "    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\"><xs:complexType><xs:choice>\n";
    // The names t0 to t999999 are all different, and each table has an empty sequence, so the
    // file's size lies in the number of tables, without columns or rows.
    for (int t = 0; t < 1000000; ++t) {
        bytes += "<xs:element name=\"t" + QByteArray::number(t)
                 + "\"><xs:complexType><xs:sequence /></xs:complexType></xs:element>\n";
    }
    bytes += "    </xs:choice></xs:complexType></xs:element>\n  </xs:schema>\n</NewDataSet>\n";
    return bytes;
}

} // namespace sigil::bench
