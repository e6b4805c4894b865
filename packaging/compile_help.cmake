# Compiles the help file: cmake -DCHMCMD=... -DHELP_SOURCE=... -DIMAGES_DIR=... -DICON=... -DWORK_DIR=...
#   -DOUTPUT=... [-DPYTHON=...] [-DSOURCE_DATE_EPOCH=...] -P compile_help.cmake
# chmcmd writes its output beside the project file, so the sources are copied into the build tree
# first and the source tree stays clean. A warning (a page or a picture that the project names but
# that is missing, a broken link) fails the build, so a help file with holes is never shipped.

if(NOT CHMCMD)
    message(FATAL_ERROR
        "chmcmd, the CHM compiler that builds the help file sigilvault.chm, was not found.\n"
        "Install the Debian package fp-utils (scripts/setup installs it), then build again.")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/images")
file(GLOB sources "${HELP_SOURCE}/*")
file(COPY ${sources} DESTINATION "${WORK_DIR}")
foreach(picture main editor about)
    file(COPY_FILE "${IMAGES_DIR}/${picture}.png" "${WORK_DIR}/images/${picture}.png" ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE "${ICON}" "${WORK_DIR}/images/padlock-32.png")

# The bytes depend on the pages alone. chmcmd's binary keyword index holds a word it never sets (the
# first of $WWKeywordLinks/Map): whatever its heap held there, an address that moves with address
# randomization and with the memory layout that the stack limit picks. The project asks for no
# binary index (Binary Index=No in sigilvault.hhp), so that word is never written; the index is the
# sitemap sigilvault.hhk, which the file holds and viewers read. Nothing else chmcmd writes depends
# on where its memory lies, so it runs as it is: no setarch, which a container's seccomp profile
# refuses (tests/help/same_bytes.sh compiles it under such a filter and other stack limits). The
# environment is empty, so it runs in the C locale whatever the builder's.
execute_process(COMMAND env -i "${CHMCMD}" sigilvault.hhp
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR output MATCHES "[Ww]arning|[Ee]rror" OR NOT EXISTS "${WORK_DIR}/sigilvault.chm")
    message(FATAL_ERROR "chmcmd could not compile the help file cleanly (exit status ${result}):\n${output}")
endif()
# The time of day chmcmd records is the source's (SOURCE_DATE_EPOCH), so every build of one commit
# gives the same bytes.
if(SOURCE_DATE_EPOCH)
    if(NOT PYTHON)
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is set, and setting the help file's time needs Python 3")
    endif()
    execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/chm_time.py" "${WORK_DIR}/sigilvault.chm"
                            "${SOURCE_DATE_EPOCH}"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
file(COPY_FILE "${WORK_DIR}/sigilvault.chm" "${OUTPUT}")
