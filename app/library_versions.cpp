#include "app/library_versions.h"

#include "hashing/digests.h"

#include <QCoreApplication>

#include <pugixml.hpp>

namespace sigil {

QString pugixmlVersionText(int versionNumber)
{
    // From 1.10 on, the minor version takes two digits (1140 for 1.14, 1151 for 1.15.1); up to 1.9 it
    // took one (190 for 1.9).
    const int majorUnit = versionNumber >= 1000 ? 1000 : 100;
    const int major = versionNumber / majorUnit;
    const int minor = versionNumber % majorUnit / 10;
    const int patch = versionNumber % 10;
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (patch != 0)
        text += QStringLiteral(".%1").arg(patch);
    return text;
}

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
