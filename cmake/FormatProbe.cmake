# Shows that the format check of test.sh fails on a misformatted line and passes a tidy file:
#   cmake -DSOURCE_DIR=<top> -DWORK=<scratch folder> -P FormatProbe.cmake
# The files are written beside a copy of the top .clang-format, so the check reads the tree's
# style wherever the build folder lies. Without clang-format 14 the check says it is skipped,
# and the test that runs this is skipped on that line.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
configure_file(${SOURCE_DIR}/.clang-format ${WORK}/.clang-format COPYONLY)
file(WRITE ${WORK}/tidy.cpp "int tidy() { return 1; }\n")
file(WRITE ${WORK}/planted.cpp "int planted() {\n  int  x=1 ;\n  return x;\n}\n")

function(check file)
  execute_process(COMMAND sh ${SOURCE_DIR}/scripts/format.sh --check ${WORK}/${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

check(tidy.cpp)
if(out MATCHES "SKIPPED")
  return()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check refused a tidy file")
endif()
check(planted.cpp)
if(NOT rc EQUAL 1 OR NOT out MATCHES "planted.cpp:2: ")
  message(FATAL_ERROR "the check did not name the misformatted line (exit ${rc})")
endif()
