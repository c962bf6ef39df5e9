# Build helpers shared by every component of the system (see HACKING.md).
include_guard(GLOBAL)

# The test kit's headers: tvxtest.hpp and the layer's test-only interfaces (tarvex/txtest.h,
# tarvex/vwtest.h, ...). Only tests, benchmarks and the programs and modules tests run
# reach them.
set(TVX_TESTKIT_INCLUDE ${CMAKE_SOURCE_DIR}/platform/testkit/include)

# Every resource source the build compiles, one line each: the source, a tab, its include
# directories separated by ";". The dialog layout test compiles each of them again.
set(TVX_RESOURCE_SOURCES ${CMAKE_BINARY_DIR}/resource-sources.txt)
file(WRITE ${TVX_RESOURCE_SOURCES} "")

# The sanitizer runtime of the compiler, for programs the build does not instrument (the
# REXX interpreter) that load instrumented libraries: they need it preloaded. AddressSanitizer's
# under TVX_SANITIZE, ThreadSanitizer's under TVX_TSAN, else empty.
set(TVX_ASAN_RUNTIME "")
if(TVX_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE TVX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
elseif(TVX_TSAN)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                  OUTPUT_VARIABLE TVX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Build speed of the tests. Every GoogleTest program reuses one precompiled header (GoogleTest
# and the standard headers most tests include), compiled once per build tree, and compiles
# its sources in batches (unity build). The tests built and run stay the same; either can
# be turned off to check a test file on its own.
option(TVX_TEST_PCH "Tests share one precompiled header" ON)
option(TVX_TEST_UNITY "Tests compile their sources in batches" ON)
set(TVX_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one batch")
# Tests whose files still define helpers of the same name: compiled file by file until the
# helpers are renamed.
set(TVX_TEST_NO_UNITY tarvex_profile_test tagbk32_api_test)
set(TVX_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <random> <set> <sstream> <string>
  <thread> <utility> <vector>)

# tvx_test_speedups(<target>): the shared precompiled header and the unity build for a
# test program. The header's target is made on first use with the compile options and
# usage requirements of a test (GoogleTest's definitions, -fPIE), which a header must share
# with the sources that reuse it.
function(tvx_test_speedups target)
  if(TVX_TEST_PCH)
    if(NOT TARGET tvx_test_pch)
      set(src ${CMAKE_BINARY_DIR}/tvx_test_pch.cpp)
      if(NOT EXISTS ${src})
        file(WRITE ${src} "// Carries the precompiled header the tests share.\n")
      endif()
      add_library(tvx_test_pch OBJECT ${src})
      set_target_properties(tvx_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(tvx_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
      target_link_libraries(tvx_test_pch PRIVATE tvxtestkit GTest::gtest Threads::Threads)
      target_precompile_headers(tvx_test_pch PRIVATE ${TVX_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM tvx_test_pch)
  endif()
  set(unity ${TVX_TEST_UNITY})
  if(target IN_LIST TVX_TEST_NO_UNITY)
    set(unity OFF)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${unity}
                                             UNITY_BUILD_BATCH_SIZE ${TVX_TEST_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A source included into a batch is no longer the main file, so GCC takes a test's
    # fixture in an anonymous namespace for one in a header (subobject-linkage).
    if(unity)
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # GCC 12 reports overflows inside libstdc++'s string copies where there are none,
    # depending on what else the translation unit holds and inlines (array-bounds,
    # stringop-*, restrict), which the shared header and the batches change; the tests'
    # memory accesses are checked at run time under AddressSanitizer.
    if((unity OR TVX_TEST_PCH) AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                               -Wno-stringop-overread -Wno-restrict)
    endif()
  endif()
endfunction()

# tvx_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# A GoogleTest executable run by CTest with a fixed time zone and the null display.
# Each test makes its own emulation root through the test kit (tvxtestkit).
function(tvx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_OUTPUT_DIRECTORY})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tvxtestkit GTest::gtest GTest::gtest_main Threads::Threads)
  tvx_test_speedups(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TZ=UTC;LC_ALL=C;TARVEX_DISPLAY=null;TVX_TEST_TMP=${CMAKE_BINARY_DIR}/testroots;TVX_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}"
    TIMEOUT 300)
endfunction()

# tvx_golden(<test>)
# Gives a tvx_test its golden pictures (tvxtest::expectGolden): the PNG files in tests/golden
# of the current source folder. A picture that differs is left at the same path below
# <build>/golden-actual (guibase/tests/golden/text.png, ...); TVX_UPDATE_GOLDEN=1 in ctest's
# environment rewrites the golden pictures instead.
function(tvx_golden name)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/golden)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "TVX_GOLDEN_DIR=${dir}" "TVX_GOLDEN_ACTUAL_DIR=${CMAKE_BINARY_DIR}/golden-actual/${rel}")
endfunction()

# tvx_threaded_tests(<tests...> [TSAN_SKIP <gtest patterns...>])
# Marks tests whose threads share state (window manager, queues, screen, drawing threads) with
# the CTest label "threads" and makes the target threaded_tests build them and what they run;
# test.sh builds that target with TVX_TSAN and runs the label under ThreadSanitizer. There
# every process a test starts writes its reports to <build>/tsan-reports, which the fixture
# tests tsan_reports_clear and tsan_reports_check empty before and read after (a report fails
# the check); cmake/tsan.supp lists the suppressions. TSAN_SKIP leaves the named GoogleTest
# cases out under ThreadSanitizer only.
function(tvx_threaded_tests)
  cmake_parse_arguments(T "" "" "TSAN_SKIP" ${ARGN})
  if(NOT TARGET threaded_tests)
    add_custom_target(threaded_tests)
  endif()
  set(reports ${CMAKE_BINARY_DIR}/tsan-reports)
  # Signal-unsafe calls are left unreported: the layer runs a thread's exception handlers,
  # which may do anything, from its signal handler by design.
  set(options "suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:log_path=${reports}/tsan"
              "report_signal_unsafe=0:second_deadlock_stack=1")
  list(JOIN options ":" options)
  list(JOIN T_TSAN_SKIP ":" skip)
  foreach(test ${T_UNPARSED_ARGUMENTS})
    set_property(TEST ${test} APPEND PROPERTY LABELS threads)
    add_dependencies(threaded_tests ${test})
    if(TVX_TSAN)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=${options}")
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED tsan_reports)
      if(skip)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${skip}")
      endif()
    endif()
  endforeach()
endfunction()

# tvx_finish_threaded_tests(): the two fixture tests of tvx_threaded_tests, once, at the end
# of the top CMakeLists.txt.
function(tvx_finish_threaded_tests)
  if(NOT TVX_TSAN)
    return()
  endif()
  foreach(mode clear check)
    add_test(NAME tsan_reports_${mode} COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR}/tsan-reports
                                               -DMODE=${mode} -P ${CMAKE_SOURCE_DIR}/cmake/TsanReports.cmake)
  endforeach()
  set_tests_properties(tsan_reports_clear PROPERTIES FIXTURES_SETUP tsan_reports LABELS threads)
  set_tests_properties(tsan_reports_check PROPERTIES FIXTURES_CLEANUP tsan_reports LABELS threads)
endfunction()

# tvx_test_program(<target> SOURCES <files...> [LIBS <targets...>] [OUTPUT <name>])
# A program that tests run (a child process, a peer, a recording command processor): built
# into build/tests/ beside the tests, never into bin/. It may use the test-only headers.
function(tvx_test_program target)
  cmake_parse_arguments(P "" "OUTPUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_OUTPUT_DIRECTORY})
  if(P_OUTPUT)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT})
  endif()
  target_link_libraries(${target} PRIVATE tarvex ${P_LIBS})
  target_include_directories(${target} PRIVATE ${TVX_TESTKIT_INCLUDE})
endfunction()

# tvx_test_module(<target> SOURCES <files...> [LIBS <targets...>] [OUTPUT <name>]
#                 [DIR <dir>] [EXPORTS <list-file>])
# A shared library that tests load, built as build/tests/<DIR>/lib<name>.so (DIR defaults to
# "modules", the directory tests put on TARVEX_LIBPATH; "." is build/tests itself), with
# its export list when one is given.
function(tvx_test_module target)
  cmake_parse_arguments(M "" "OUTPUT;DIR;EXPORTS" "SOURCES;LIBS" ${ARGN})
  if(NOT DEFINED M_DIR)
    set(M_DIR modules)
  endif()
  add_library(${target} SHARED ${M_SOURCES})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TVX_TEST_OUTPUT_DIRECTORY}/${M_DIR})
  if(M_OUTPUT)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${M_OUTPUT})
  endif()
  target_link_libraries(${target} PRIVATE tarvex ${M_LIBS})
  target_include_directories(${target} PRIVATE ${TVX_TESTKIT_INCLUDE})
  if(M_EXPORTS)
    tvx_exports(${target} ${M_EXPORTS})
  endif()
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

# tvx_resources(<target> <source.rc> [INCLUDES <dirs...>] [RES <file.res>])
# Compiles the resource source of a program or library with tvxrc and binds the resources
# to <target> (TxGetResource with module 0 in a program, with the module's handle for a
# library). The target must be a program or a shared library, never a static library, whose
# linker may drop the table. INCLUDES are searched for #include files and bitmap files after
# the source's own directory; RES also writes the binary resource file.
function(tvx_resources target rcfile)
  cmake_parse_arguments(R "" "RES" "INCLUDES" ${ARGN})
  get_filename_component(rcfile ${rcfile} ABSOLUTE)
  get_filename_component(name ${rcfile} NAME_WE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/tvxrc)
  file(MAKE_DIRECTORY ${outdir})
  set(out ${outdir}/${target}_${name}_res.cpp)
  set(args)
  set(dirs)
  foreach(dir ${R_INCLUDES})
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND args -I ${dir})
    list(APPEND dirs ${dir})
  endforeach()
  file(APPEND ${TVX_RESOURCE_SOURCES} "${rcfile}\t${dirs}\n")
  set(outputs ${out})
  if(R_RES)
    get_filename_component(R_RES ${R_RES} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND args -r ${R_RES})
    list(APPEND outputs ${R_RES})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND tvxrc ${args} -o ${out} -d ${out}.d ${rcfile}
    DEPENDS tvxrc ${rcfile}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${name} of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
