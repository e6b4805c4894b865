# What the Windows program needs beside it to start: Qt's DLLs and plugins, OpenSSL's libcrypto
# (which the program loads from its own folder only) and, for a MinGW build, the compiler's runtime.
# The build copies them next to the executables, so that the program and the tests run from the
# build folder as they do installed; packaging/windows.cmake installs the same files.
#
# Works for the cross build (scripts/windows) and for a native build with Qt's own installation:
# each file is looked for where that layout keeps it.

# Qt's DLLs and plugins, from the Qt the build found.
get_target_property(SIGIL_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT SIGIL_QT_CORE_DLL)
    get_target_property(SIGIL_QT_CORE_DLL Qt6::Core LOCATION)
endif()
get_filename_component(SIGIL_QT_BIN ${SIGIL_QT_CORE_DLL} DIRECTORY)
get_filename_component(SIGIL_QT_PLUGINS ${SIGIL_QT_BIN}/../${QT6_INSTALL_PLUGINS} ABSOLUTE)

# Installed with the program: the three modules it links, the Windows platform plugin, the Windows
# style, and the GIF and ICO readers for its pictures.
set(SIGIL_WINDOWS_DLLS)
foreach(module Core Gui Widgets)
    list(APPEND SIGIL_WINDOWS_DLLS ${SIGIL_QT_BIN}/Qt6${module}.dll)
endforeach()
set(SIGIL_WINDOWS_PLUGINS platforms/qwindows.dll styles/qmodernwindowsstyle.dll imageformats/qgif.dll
    imageformats/qico.dll)
# Only for the tests: Qt Test and the offscreen platform.
set(SIGIL_WINDOWS_TEST_DLLS ${SIGIL_QT_BIN}/Qt6Test.dll)
set(SIGIL_WINDOWS_TEST_PLUGINS platforms/qoffscreen.dll)

# libcrypto: beside OpenSSL's import library or in the prefix's bin folder.
set(SIGIL_LIBCRYPTO_NAME libcrypto-3-x64.dll)
find_file(SIGIL_LIBCRYPTO_DLL ${SIGIL_LIBCRYPTO_NAME}
    HINTS ${OPENSSL_ROOT_DIR}/bin ${SIGIL_WINDOWS_PREFIX}/bin ${OPENSSL_INCLUDE_DIR}/../bin
    DOC "OpenSSL 3's libcrypto DLL, installed beside the program")
if(NOT SIGIL_LIBCRYPTO_DLL)
    message(FATAL_ERROR "${SIGIL_LIBCRYPTO_NAME} was not found: set OPENSSL_ROOT_DIR to OpenSSL 3's folder")
endif()
list(APPEND SIGIL_WINDOWS_DLLS ${SIGIL_LIBCRYPTO_DLL})

# The C++ runtime of a MinGW build, which the compiler itself can locate.
if(MINGW)
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "The compiler's runtime ${runtime} was not found")
        endif()
        get_filename_component(found ${found} ABSOLUTE)
        list(APPEND SIGIL_WINDOWS_DLLS ${found})
    endforeach()
endif()

# Copies the DLLs and plugins (with the test-only ones when the tests are built) next to the
# executables, and keeps them up to date.
function(sigil_deploy_windows_runtime target folder)
    set(dlls ${SIGIL_WINDOWS_DLLS})
    set(plugins ${SIGIL_WINDOWS_PLUGINS})
    if(SIGIL_BUILD_TESTS)
        list(APPEND dlls ${SIGIL_WINDOWS_TEST_DLLS})
        list(APPEND plugins ${SIGIL_WINDOWS_TEST_PLUGINS})
    endif()
    set(commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dlls} ${folder})
    foreach(plugin IN LISTS plugins)
        get_filename_component(sub ${plugin} DIRECTORY)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${sub}
             COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SIGIL_QT_PLUGINS}/${plugin} ${folder}/${sub})
    endforeach()
    add_custom_target(${target} ${commands} COMMENT "Copying Qt, libcrypto and the runtime beside the programs"
                      VERBATIM)
endfunction()
