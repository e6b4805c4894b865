# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it has staged, before it packs them: every folder
# takes the mode 0755, not the one the builder's umask gave it, so that no package installs a
# group-writable system folder and the package is the same bytes whoever builds it. (CPack gives
# every file and folder in the package the time SOURCE_DATE_EPOCH names, when it is set.)

if(NOT CPACK_TEMPORARY_DIRECTORY OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "CPack staged no files (CPACK_TEMPORARY_DIRECTORY is '${CPACK_TEMPORARY_DIRECTORY}')")
endif()
execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
