# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it has staged, before it packs them: every file
# and folder takes the source's time (SOURCE_DATE_EPOCH, the commit's time when the build scripts
# set it) instead of the time the build made it, and every folder the mode 0755 instead of one the
# builder's umask chose, so that the Debian package and the installer are the same bytes from every
# build of one commit, and a package installs no group-writable system folder.

if(NOT CPACK_TEMPORARY_DIRECTORY OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "CPack staged no files (CPACK_TEMPORARY_DIRECTORY is '${CPACK_TEMPORARY_DIRECTORY}')")
endif()
execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
# (The time the build was configured with: packaging/CMakeLists.txt.)
if(CPACK_SIGIL_SOURCE_DATE_EPOCH)
    execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch --no-dereference
                            "--date=@${CPACK_SIGIL_SOURCE_DATE_EPOCH}" {} +
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
