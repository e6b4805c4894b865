/*
 * Builds one line of library versions, two asked for at run time and pugixml's fixed at compile
 * time.
 */
#include "app/library_versions.h"

#include "hashing/digests.h"

#include <QCoreApplication>

#include <pugixml.hpp>

namespace sigil {

namespace {

// pugixml's version number as its header gives it (1140 for 1.14, 1151 for 1.15.1) in words.
QString pugixmlVersionText(int versionNumber)
{
    const int major = versionNumber / 1000;
    // Dividing by 10 drops the patch digit: 1151 becomes 115, whose remainder by 100 is 15.
    const int minor = versionNumber / 10 % 100;
    const int patch = versionNumber % 10;
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (patch != 0)
        text += QStringLiteral(".%1").arg(patch);
    return text;
}

} // namespace

QString libraryVersions()
{
    QString openssl = libcryptoVersion();
    // A free function has no tr(), so the translation context is named here.
    if (openssl.isEmpty())
        openssl = QCoreApplication::translate("Form1", "not found");
    return QStringLiteral("Qt %1, OpenSSL %2, pugixml %3")
        .arg(QString::fromLatin1(qVersion()), openssl, pugixmlVersionText(PUGIXML_VERSION));
}

} // namespace sigil
