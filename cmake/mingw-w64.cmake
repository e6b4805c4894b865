# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, which C++ threads and Qt
# need). The libraries come from the folder scripts/windows builds them into:
# SIGIL_WINDOWS_PREFIX, else $SIGIL_WINDOWS_CACHE/prefix, else ~/.cache/sigil-vault-windows/prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SIGIL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SIGIL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SIGIL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SIGIL_MINGW}-windres)
set(CMAKE_AR ${SIGIL_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${SIGIL_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${SIGIL_MINGW}-strip CACHE FILEPATH "")

# GCC 12 warns of overlapping copies inside std::string's own insert when it inlines it (GCC bug
# 105329): a false alarm in the library's headers, which would stop a build whose warnings are errors.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-restrict")

# Everything built with this file (the program and the libraries scripts/windows builds) is the same
# bytes wherever and whenever it is built: the source and build folders do not reach a binary (file
# names in __FILE__ and in debug information are relative to them; the build folder is named last
# for the compiler to try it first, as it may lie inside the source folder), and the linker writes
# zero where a PE header would take the time of the link.
# (Quoted: the flags are a command line, and a folder's name may hold a blank.)
foreach(language C CXX)
    string(APPEND CMAKE_${language}_FLAGS_INIT
           " \"-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.\" \"-ffile-prefix-map=${CMAKE_BINARY_DIR}=.\"")
endforeach()
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
endforeach()

if(NOT SIGIL_WINDOWS_PREFIX)
    if(DEFINED ENV{SIGIL_WINDOWS_PREFIX})
        set(SIGIL_WINDOWS_PREFIX $ENV{SIGIL_WINDOWS_PREFIX})
    elseif(DEFINED ENV{SIGIL_WINDOWS_CACHE})
        set(SIGIL_WINDOWS_PREFIX $ENV{SIGIL_WINDOWS_CACHE}/prefix)
    else()
        set(SIGIL_WINDOWS_PREFIX $ENV{HOME}/.cache/sigil-vault-windows/prefix)
    endif()
endif()
set(SIGIL_WINDOWS_PREFIX ${SIGIL_WINDOWS_PREFIX} CACHE PATH "Where the Windows builds of Qt, libcrypto, pugixml and GoogleTest are")
# try_compile projects get a fresh cache: hand them the folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SIGIL_WINDOWS_PREFIX)

# Headers and libraries only from the Windows folders; programs (moc, rcc, windres) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SIGIL_MINGW} ${SIGIL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(PREPEND CMAKE_PREFIX_PATH ${SIGIL_WINDOWS_PREFIX})

# A Qt built for another system takes its build tools (moc, rcc, uic) from the host's Qt: Debian's,
# whose CMake packages live in the multiarch folder.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the build runs")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")
endif()

# Wine runs the Windows programs the build makes (the tests, and CTest's discovery).
find_program(SIGIL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SIGIL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SIGIL_WINE})
endif()
