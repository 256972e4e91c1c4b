# Checks that quellmar_en.ts is complete: lupdate, run on the sources into a copy of the file,
# finds nothing new and nothing gone, and lrelease reports every text finished.
#
#   cmake -DLUPDATE=... -DLRELEASE=... -DSOURCE_DIR=... -DWORK_DIR=... -DARGUMENTS=a|b|c
#         -P translations/check.cmake
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
set(ts ${SOURCE_DIR}/translations/quellmar_en.ts)
set(copy ${WORK_DIR}/quellmar_en.ts)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY_FILE ${ts} ${copy})

execute_process(COMMAND ${LUPDATE} ${arguments} -ts ${copy}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${result}):\n${output}${errors}")
endif()
file(READ ${ts} kept)
file(READ ${copy} updated)
if(NOT kept STREQUAL updated)
    execute_process(COMMAND diff -u ${ts} ${copy} OUTPUT_VARIABLE difference)
    message(FATAL_ERROR "translations/quellmar_en.ts does not hold the texts of the sources. "
        "Run `cmake --build build --target quellmar_lupdate`, translate what it adds and commit "
        "the file.\n${difference}")
endif()

execute_process(COMMAND ${LRELEASE} ${copy} -qm ${WORK_DIR}/quellmar_en.qm
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message(STATUS "${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lrelease failed (${result})")
endif()
if(NOT output MATCHES "Generated ([0-9]+) translation\\(s\\) \\(([0-9]+) finished and 0 unfinished\\)")
    message(FATAL_ERROR "Some texts have no finished English translation")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2 OR output MATCHES "untranslated")
    message(FATAL_ERROR "Some texts have no English translation")
endif()
