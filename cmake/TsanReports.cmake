# The ThreadSanitizer reports of a test run (tvx_threaded_tests in Tarvex.cmake):
#   cmake -DDIR=<dir> -DMODE=clear -P TsanReports.cmake   empties the folder before the tests;
#   cmake -DDIR=<dir> -DMODE=check -P TsanReports.cmake   fails, showing them, when any process
#                                                         wrote a report.
if(MODE STREQUAL "clear")
  file(REMOVE_RECURSE ${DIR})
  file(MAKE_DIRECTORY ${DIR})
elseif(MODE STREQUAL "check")
  file(GLOB reports ${DIR}/tsan.*)
  if(reports)
    foreach(report ${reports})
      file(READ ${report} text)
      message("${report}:\n${text}")
    endforeach()
    list(LENGTH reports count)
    message(FATAL_ERROR "ThreadSanitizer: ${count} process(es) reported, in ${DIR}")
  endif()
else()
  message(FATAL_ERROR "MODE must be clear or check")
endif()
