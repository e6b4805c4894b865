#pragma once

#include <QString>

namespace sigil {

// The libraries this program runs with and their versions, as the About screen gives them:
// "Qt 6.8.2, OpenSSL 3.5.1, pugixml 1.14". Qt's and OpenSSL's are the versions of the libraries
// loaded (on Windows those installed beside the program); pugixml is built into the program. Asking
// loads OpenSSL's library if no digest has been taken yet.
QString libraryVersions();

// pugixml's version number as its header gives it (PUGIXML_VERSION), in words: "1.14" for 1140,
// "1.9" for 190.
QString pugixmlVersionText(int versionNumber);

} // namespace sigil
