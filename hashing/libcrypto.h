#pragma once

// Private to the digests: the rest of the program sees Qt types only (hashing/digests.h), and no
// other file may come to depend on OpenSSL's headers.
#ifndef SIGIL_DIGESTS_IMPLEMENTATION
#error "hashing/libcrypto.h is private to hashing/digests.cpp and hashing/libcrypto.cpp"
#endif

#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <QString>

// OpenSSL's digest functions, taken from libcrypto the first time a digest is asked for rather than
// when the program starts: starting needs no digest, and loading and relocating the library was
// a noticeable part of the time before the window shows. Only hashing/digests.cpp uses this.
namespace sigil::libcrypto {

struct Api {
    decltype(&EVP_MD_fetch) mdFetch = nullptr;
    decltype(&EVP_MD_free) mdFree = nullptr;
    decltype(&EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) digestFinal = nullptr;
    decltype(&EVP_Digest) digest = nullptr;
    // To say why the library refused an algorithm.
    decltype(&ERR_get_error_all) errorGetAll = nullptr;
    decltype(&ERR_error_string_n) errorString = nullptr;
    decltype(&ERR_clear_error) errorClear = nullptr;
    decltype(&CONF_get1_default_config_file) configFile = nullptr;
    decltype(&CRYPTO_free) free = nullptr;
    // The library's own version, for the About screen.
    decltype(&OpenSSL_version) version = nullptr;
};

// The functions, loaded on the first call (thread-safe) and kept until the program ends; null when
// the library or one of its functions cannot be found, and then every digest text is empty.
const Api* api();

// Why api() is null, in words for the user (the library's file and the system loader's reason);
// empty when the library was loaded.
QString loadError();

} // namespace sigil::libcrypto
