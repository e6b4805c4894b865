#define SIGIL_DIGESTS_IMPLEMENTATION
#include "hashing/libcrypto.h"

#include <QLibrary>

#ifdef Q_OS_WIN
#include <QFileInfo>

#include <iterator>

#include <windows.h>
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

namespace sigil::libcrypto {

namespace {

// Finds OpenSSL 3's library. On Windows only beside the program (where its installer puts OpenSSL's
// DLL), never in the current folder; elsewhere through the system's own search for shared libraries.
bool open(QLibrary& library)
{
#ifdef Q_OS_WIN
    // The program's own folder, also before (or without) an application object.
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return false;
    const QString folder = QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath() + QLatin1Char('/');
#if defined(Q_PROCESSOR_X86_64)
    library.setFileName(folder + QStringLiteral("libcrypto-3-x64.dll"));
#elif defined(Q_PROCESSOR_ARM_64)
    library.setFileName(folder + QStringLiteral("libcrypto-3-arm64.dll"));
#else
    library.setFileName(folder + QStringLiteral("libcrypto-3.dll"));
#endif
#else
    library.setFileNameAndVersion(QStringLiteral("crypto"), 3);
#endif
    return library.load();
}

// Why the library could not be loaded. QLibrary goes on to other forms of the name after the real
// one fails and keeps the last form's error ("no such file" for a library that is there but
// damaged): ask the loader about the real name itself.
QString loaderError(const QLibrary& library)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL))
        dlclose(handle);
    else if (const char* error = dlerror())
        return QString::fromLocal8Bit(error);
#endif
    return library.errorString();
}

QString& failure()
{
    static QString reason;
    return reason;
}

template <typename Function>
bool resolve(QLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function)
        failure() = QStringLiteral("OpenSSL's library %1 lacks the function %2.")
                        .arg(library.fileName(), QString::fromLatin1(name));
    return function != nullptr;
}

const Api* load()
{
    static QLibrary library;
    static Api functions;
    if (!open(library)) {
        failure() = QStringLiteral("OpenSSL's library could not be loaded: %1").arg(loaderError(library));
        return nullptr;
    }
    const bool complete =
        resolve(library, "EVP_MD_fetch", functions.mdFetch) && resolve(library, "EVP_MD_free", functions.mdFree)
        && resolve(library, "EVP_MD_CTX_new", functions.contextNew)
        && resolve(library, "EVP_MD_CTX_free", functions.contextFree)
        && resolve(library, "EVP_DigestInit_ex", functions.digestInit)
        && resolve(library, "EVP_DigestUpdate", functions.digestUpdate)
        && resolve(library, "EVP_DigestFinal_ex", functions.digestFinal)
        && resolve(library, "EVP_Digest", functions.digest)
        && resolve(library, "ERR_get_error_all", functions.errorGetAll)
        && resolve(library, "ERR_error_string_n", functions.errorString)
        && resolve(library, "ERR_clear_error", functions.errorClear)
        && resolve(library, "CONF_get1_default_config_file", functions.configFile)
        && resolve(library, "CRYPTO_free", functions.free) && resolve(library, "OpenSSL_version", functions.version);
    // The library stays loaded to the end: OpenSSL cleans up after itself when the program exits.
    return complete ? &functions : nullptr;
}

} // namespace

const Api* api()
{
    static const Api* const loaded = load();
    return loaded;
}

QString loadError() { return api() ? QString() : failure(); }

} // namespace sigil::libcrypto
