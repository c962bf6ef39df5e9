# Build helpers shared by every component of the system.
include_guard(GLOBAL)

# tvx_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# A GoogleTest executable run by CTest with a fixed time zone and the null display.
# Each test makes its own emulation root through the test kit (tvxtestkit).
function(tvx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_OUTPUT_DIRECTORY})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tvxtestkit GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TZ=UTC;LC_ALL=C;TARVEX_DISPLAY=null;TVX_TEST_TMP=${CMAKE_BINARY_DIR}/testroots;TVX_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}"
    TIMEOUT 300)
endfunction()

# tvx_bench(<name> SOURCES <files...> [LIBS <targets...>])
# A benchmark program (Google Benchmark); built, never run by the tests.
function(tvx_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# tvx_layout32(<component> <file> [INCLUDES <dirs...>])
# Record-layout checks (static_assert on sizes and offsets) compiled with 32-bit pointers.
# The file should include only headers; it is compiled with -fsyntax-only -m32.
function(tvx_layout32 component file)
  cmake_parse_arguments(L "" "" "INCLUDES" ${ARGN})
  set(incs ${CMAKE_SOURCE_DIR}/common/include ${CMAKE_SOURCE_DIR}/platform/include ${L_INCLUDES})
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(compdir ${dir} DIRECTORY)
  if(EXISTS ${compdir}/include)
    list(APPEND incs ${compdir}/include)
  endif()
  get_property(slot GLOBAL PROPERTY TVX_LAYOUT32_COUNT)
  if("${slot}" STREQUAL "")
    set(slot 0)
  endif()
  set_property(GLOBAL PROPERTY TVX_LAYOUT32_${slot}_COMP "${component}")
  set_property(GLOBAL PROPERTY TVX_LAYOUT32_${slot}_FILE "${file}")
  set_property(GLOBAL PROPERTY TVX_LAYOUT32_${slot}_INCS "${incs}")
  math(EXPR slot "${slot} + 1")
  set_property(GLOBAL PROPERTY TVX_LAYOUT32_COUNT ${slot})
endfunction()

function(tvx_finish_layout32)
  if(NOT TVX_LAYOUT32)
    return()
  endif()
  get_property(count GLOBAL PROPERTY TVX_LAYOUT32_COUNT)
  if("${count}" STREQUAL "" OR "${count}" STREQUAL "0")
    return()
  endif()
  set(stamps)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    get_property(comp GLOBAL PROPERTY TVX_LAYOUT32_${i}_COMP)
    get_property(file GLOBAL PROPERTY TVX_LAYOUT32_${i}_FILE)
    get_property(incs GLOBAL PROPERTY TVX_LAYOUT32_${i}_INCS)
    string(REPLACE "/" "_" tag ${comp})
    set(flags)
    foreach(inc ${incs})
      list(APPEND flags -I${inc})
    endforeach()
    set(stamp ${CMAKE_BINARY_DIR}/layout32/${i}-${tag}.ok)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_CXX_COMPILER} -m32 -std=c++20 -fsyntax-only -Wall -Wextra -Werror ${flags} ${file}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${file}
      IMPLICIT_DEPENDS CXX ${file}
      COMMENT "Checking record layouts of ${comp} with 32-bit pointers"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layout32)
  add_custom_target(layout32 ALL DEPENDS ${stamps})
endfunction()

# tvx_shared_library(<target> SOURCES <files...> [LIBS <targets...>] [OUTPUT <name>])
# A shared library of the system, built as build/lib/lib<name>.so (lower case).
function(tvx_shared_library target)
  cmake_parse_arguments(S "" "OUTPUT" "SOURCES;LIBS" ${ARGN})
  if(NOT S_OUTPUT)
    string(TOLOWER ${target} S_OUTPUT)
  endif()
  add_library(${target} SHARED ${S_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${S_OUTPUT})
  target_link_libraries(${target} PRIVATE tarvex ${S_LIBS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
endfunction()

# tvx_program(<target> SOURCES <files...> [LIBS <targets...>] [OUTPUT <name>])
# A program of the system, built as build/bin/<name> (lower case).
function(tvx_program target)
  cmake_parse_arguments(P "" "OUTPUT" "SOURCES;LIBS" ${ARGN})
  if(NOT P_OUTPUT)
    string(TOLOWER ${target} P_OUTPUT)
  endif()
  add_executable(${target} ${P_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT})
  target_link_libraries(${target} PRIVATE tarvex ${P_LIBS})
endfunction()

# tvx_exports(<target> <list-file>)
# Gives a shared library of the system its export list, kept once in <list-file>: one line
# per export, "<ordinal> <name>" ('#' starts a comment). Produces
#  - a linker version script, so the library's dynamic symbols are exactly its exports
#    (plus tvx_export_table), and
#  - the export table {ordinal, name, address} that TxQueryProcAddr reads for lookups by
#    ordinal (symbol tvx_export_table, ended by a zero ordinal).
function(tvx_exports target listfile)
  get_filename_component(listfile ${listfile} ABSOLUTE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/exports)
  set(script ${outdir}/${target}.map)
  set(table ${outdir}/${target}_exports.cpp)
  add_custom_command(
    OUTPUT ${script} ${table}
    COMMAND ${CMAKE_COMMAND} -DLIST=${listfile} -DSCRIPT=${script} -DTABLE=${table}
            -P ${CMAKE_SOURCE_DIR}/cmake/GenExports.cmake
    DEPENDS ${listfile} ${CMAKE_SOURCE_DIR}/cmake/GenExports.cmake
    COMMENT "Export table of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${table})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
