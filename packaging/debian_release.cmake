# The Debian release a package is built for: the one the build runs on. Its libraries' names and
# versions are that release's (Debian 13 renamed many of them), so a package built on Debian 12
# installs there and one built on Debian 13 there, and each says which it is in its version and so in
# its file name: 1.2.0+deb12 and 1.2.0+deb13 (sigil-vault_1.2.0+deb13_amd64.deb). "+debN" orders
# the Debian 13 package after the Debian 12 one, so upgrading the system upgrades the package too.
#
# Sets SIGIL_DEB_VERSION (the package's version), SIGIL_DEB_LIBCRYPTO (the package of this release
# that holds the libcrypto the program loads) and writes the changelog the package carries to
# ${CMAKE_CURRENT_BINARY_DIR}/changelog.release: packaging/changelog with, on a known release, an
# entry for this build on top, whose version is the package's.
#   -DSIGIL_DEB_RELEASE=deb13   builds for another release's name; "none" gives the plain version.

set(SIGIL_DEB_RELEASE "" CACHE STRING "The package version's release suffix (deb12, deb13); empty: this system's")

set(sigil_release_id "")
set(sigil_release_version "")
set(sigil_release_codename "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release sigil_os_lines)
    foreach(line IN LISTS sigil_os_lines)
        if(line MATCHES "^ID=\"?([^\"]*)\"?$")
            set(sigil_release_id "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^VERSION_ID=\"?([^\"]*)\"?$")
            set(sigil_release_version "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^VERSION_CODENAME=\"?([^\"]*)\"?$")
            set(sigil_release_codename "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()

set(sigil_suffix "${SIGIL_DEB_RELEASE}")
if(sigil_suffix STREQUAL "" AND sigil_release_id STREQUAL "debian" AND sigil_release_version MATCHES "^[0-9]+$")
    set(sigil_suffix "deb${sigil_release_version}")
endif()
if(sigil_suffix STREQUAL "none")
    set(sigil_suffix "")
endif()

file(READ ${CMAKE_CURRENT_SOURCE_DIR}/changelog sigil_changelog)
if(sigil_suffix STREQUAL "")
    set(SIGIL_DEB_VERSION ${PROJECT_VERSION})
else()
    set(SIGIL_DEB_VERSION ${PROJECT_VERSION}+${sigil_suffix})
    # The build's entry is signed as the latest entry and dated when the build is configured
    # (SOURCE_DATE_EPOCH, when set, fixes the date for a reproducible package).
    string(REGEX MATCH "\n -- [^>]*>" sigil_signature "${sigil_changelog}")
    string(TIMESTAMP sigil_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(sigil_trailer "${sigil_signature}  ${sigil_date}")
    if(sigil_release_codename STREQUAL "")
        set(sigil_release_codename unstable)
    endif()
    set(sigil_release_name ${sigil_suffix})
    if(sigil_suffix MATCHES "^deb([0-9]+)$")
        set(sigil_release_name "Debian ${CMAKE_MATCH_1}")
    endif()
    string(CONCAT sigil_changelog
        "sigil-vault (${SIGIL_DEB_VERSION}) ${sigil_release_codename}; urgency=medium\n\n"
        "  * Built for ${sigil_release_name} (${sigil_release_codename}), with its libraries.\n"
        "${sigil_trailer}\n\n"
        "${sigil_changelog}")
endif()
# Written only when it changes, so that an unchanged changelog is not packed again.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog.new "${sigil_changelog}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/changelog.new ${CMAKE_CURRENT_BINARY_DIR}/changelog.release COPYONLY)
message(STATUS "Debian package version: ${SIGIL_DEB_VERSION}")

# OpenSSL's libcrypto is loaded when the first digest is taken, so dpkg-shlibdeps cannot see it: its
# package is the one holding it here (Debian 12: libssl3, Debian 13: libssl3t64).
set(SIGIL_DEB_LIBCRYPTO libssl3)
find_program(SIGIL_DPKG_QUERY dpkg-query)
if(SIGIL_DPKG_QUERY AND OPENSSL_CRYPTO_LIBRARY)
    get_filename_component(sigil_libcrypto "${OPENSSL_CRYPTO_LIBRARY}" REALPATH)
    execute_process(COMMAND ${SIGIL_DPKG_QUERY} --search "${sigil_libcrypto}"
                    OUTPUT_VARIABLE sigil_owner RESULT_VARIABLE sigil_status ERROR_QUIET)
    if(sigil_status EQUAL 0 AND sigil_owner MATCHES "^([^:]+):")
        set(SIGIL_DEB_LIBCRYPTO ${CMAKE_MATCH_1})
    endif()
endif()
