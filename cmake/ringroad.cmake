# Helpers shared by every module's CMakeLists.txt.
#
#   ringroad_library(NAME SOURCES... [DEPS targets...])   a static library of one module
#   ringroad_test(NAME LABELS labels SOURCES... DEPS...)   a GoogleTest executable registered with CTest
#   ringroad_bench(NAME SOURCES... DEPS...)                build/bench/bench_NAME, run by ./bench NAME
#
# Test names: test_ + the test's folder under tests/ with _ for / + _what when the folder has more
# than one (tests/platform/present/render: test_platform_present_render,
# test_platform_present_render_window); ringroad_test refuses any other name.
#
# Test labels: "unit" (fast, every build), "e2e" (long end-to-end, normal build only), "e2e-short"
# (one short end-to-end run, also under the sanitizers), "threaded" (also under ThreadSanitizer),
# "window" (needs a display; ./test starts Xvfb).

set(RINGROAD_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
# GCC 12 inlines std::string assignments at -O3 into memcpy calls that its -Wrestrict check misreads
# as overlapping (a known false positive of that release), so Release builds would fail under -Werror.
# clang (the fuzz tree) names GCC's -Wshadow=local differently.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(TRANSFORM RINGROAD_WARNINGS REPLACE "^-Wshadow=local$" "-Wshadow-uncaptured-local")
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND RINGROAD_WARNINGS -Wno-restrict)
endif()

if(RINGROAD_SANITIZE)
  string(REPLACE "," ";" sanitizers "${RINGROAD_SANITIZE}")
  foreach(s IN LISTS sanitizers)
    add_compile_options(-fsanitize=${s})
    add_link_options(-fsanitize=${s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

function(ringroad_warnings target)
  target_compile_options(${target} PRIVATE ${RINGROAD_WARNINGS})
  if(RINGROAD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(ringroad_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ringroad_warnings(${name})
endfunction()

function(ringroad_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" expected "test_${folder}")
  if(NOT name STREQUAL expected AND NOT name MATCHES "^${expected}_")
    message(FATAL_ERROR "test target ${name} in tests/${folder}: test names start with ${expected}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    RINGROAD_SOURCE_DIR="${CMAKE_SOURCE_DIR}" RINGROAD_BINARY_DIR="${CMAKE_BINARY_DIR}")
  ringroad_warnings(${name})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ALSOFT_DRIVERS=null;RINGROAD_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if("window" IN_LIST ARG_LABELS)
    # Windows on one X server take each other's focus (which releases held keys): one at a time.
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

function(ringroad_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/benchmarks)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS})
  target_compile_definitions(bench_${name} PRIVATE RINGROAD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  ringroad_warnings(bench_${name})
endfunction()
