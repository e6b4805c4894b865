# The Windows installer, made by CPack with NSIS:
#
#   cd <build> && cpack          SigilVault-<version>-win64.exe (scripts/windows runs it)
#
# Everything is installed flat in the installation folder: the program, the DLLs and plugins it
# loads (cmake/windows_runtime.cmake), the help file and the license texts. The Start-menu shortcut
# starts the program in that folder, where Help > Index looks for the help file. The uninstaller
# removes what the installer put there and nothing else: the user's data file, svdefaults.xml in
# the roaming application-data folder, stays.

install(TARGETS sigilvault RUNTIME DESTINATION .)
install(FILES ${SIGIL_HELP_FILE} DESTINATION .)
install(FILES ${SIGIL_WINDOWS_DLLS} DESTINATION .)
foreach(plugin IN LISTS SIGIL_WINDOWS_PLUGINS)
    get_filename_component(sub ${plugin} DIRECTORY)
    install(FILES ${SIGIL_QT_PLUGINS}/${plugin} DESTINATION ${sub})
endforeach()

# Our license, shown on the installer's license page and installed beside the program.
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
    set(SIGIL_LICENSE_FILE ${CMAKE_SOURCE_DIR}/LICENSE)
else()
    set(SIGIL_LICENSE_FILE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
    file(WRITE ${SIGIL_LICENSE_FILE} "Sigil Vault ${PROJECT_VERSION}\n\nThis build was made from a source tree "
                                     "without its LICENSE file.\n")
endif()
install(FILES ${SIGIL_LICENSE_FILE} DESTINATION . RENAME LICENSE.txt)

# The licenses of the libraries the installer bundles (Qt, OpenSSL, pugixml, the MinGW runtime), in
# licenses/. scripts/windows collects them from the sources it builds; a native build names its own
# folder of them.
set(SIGIL_THIRD_PARTY_LICENSES ${SIGIL_WINDOWS_PREFIX}/licenses
    CACHE PATH "Folder of the bundled libraries' license texts, installed in licenses/")
file(GLOB SIGIL_THIRD_PARTY_LICENSE_FILES ${SIGIL_THIRD_PARTY_LICENSES}/*)
if(NOT SIGIL_THIRD_PARTY_LICENSE_FILES)
    message(FATAL_ERROR "No license texts in ${SIGIL_THIRD_PARTY_LICENSES}: the installer must carry the "
                        "licenses of the libraries it bundles. Set SIGIL_THIRD_PARTY_LICENSES.")
endif()
install(FILES ${SIGIL_THIRD_PARTY_LICENSE_FILES} DESTINATION licenses)

set(CPACK_GENERATOR NSIS)
# The values below reach NSIS exactly as written here (quotes and backslashes included).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "Sigil Vault")
set(CPACK_PACKAGE_VENDOR "The Sigil Vault developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps a code text for each program with its message digests")
set(CPACK_PACKAGE_FILE_NAME SigilVault-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Sigil Vault")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Sigil Vault")
set(CPACK_RESOURCE_FILE_LICENSE ${SIGIL_LICENSE_FILE})
set(CPACK_STRIP_FILES ON)
# Into the build folder itself: build/windows/SigilVault-<version>-win64.exe.
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/_CPack_Packages_root)

# A 64-bit installer for a 64-bit program: it runs where the program runs, sees the 64-bit
# Program Files folder and registry, and needs no 32-bit subsystem (Wine's wine64 has none).
#
# The installer records no file's time: NSIS would record the time of every file it packs, among them
# one CPack writes as it packs (its page settings, NSIS.InstallOptions.ini), so that two builds of one
# commit would differ. Installed files take the time they are installed.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\nSetDateSave off")
set(CPACK_NSIS_PACKAGE_NAME "Sigil Vault")
set(CPACK_NSIS_DISPLAY_NAME "Sigil Vault")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/ui/assets/padlock.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/ui/assets/padlock.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME sigilvault.exe)
set(CPACK_NSIS_URL_INFO_ABOUT https://github.com/sigilvault/sigil-vault)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The shortcut is made here rather than from CPACK_PACKAGE_EXECUTABLES: NSIS takes a shortcut's
# working folder from the current output folder, which copying the plugins' subfolders has left
# in the last of them; the program must start in the installation folder itself.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "  SetOutPath \"$INSTDIR\"\n  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Sigil Vault.lnk\" \"$INSTDIR\\sigilvault.exe\"")
# The uninstaller removes the key under the vendor's name; the vendor's own key, which the installer
# made for it, goes too once it is empty (this runs after that removal).
set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Sigil Vault.lnk\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")

include(CPack)
