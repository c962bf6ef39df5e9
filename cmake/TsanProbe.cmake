# Shows that the ThreadSanitizer stage of test.sh fails on a data race: runs a program with
# one, its reports going to a folder of its own, and expects TsanReports.cmake's check of that
# folder to fail.
#   cmake -DPROGRAM=<racy program> -DDIR=<scratch folder> -P TsanProbe.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TSAN_OPTIONS=log_path=${DIR}/tsan:exitcode=0" ${PROGRAM}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${DIR} -DMODE=check -P ${CMAKE_CURRENT_LIST_DIR}/TsanReports.cmake
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the race went unreported")
endif()
