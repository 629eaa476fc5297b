# The warnings every target of the project is built with: the libraries, the
# program, the tests and the benchmarks alike. ZOLT_WERROR (CI turns it on)
# makes each of them an error.
function(zolt_warnings name)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter
    $<$<BOOL:${ZOLT_WERROR}>:-Werror>)
endfunction()

# One static library per folder of Code/.
set(ZOLT_ALL_LIBS "" CACHE INTERNAL "")

# The common Qt and standard headers are precompiled once per target; widget
# libraries add the widget headers.
function(zolt_precompile name)
  # Only system headers, so that the precompiled header holds no path of the
  # checkout and the compiler cache serves every checkout alike.
  target_precompile_headers(${name} PRIVATE
    <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <set>
    <string> <unordered_map> <vector>
    <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QHash> <QtCore/QList>
    <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtCore/QVariant>)
endfunction()

function(zolt_add_code_dir dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/Code ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  # Its log lines go under a category of its own: zolt_store logs as "zolt.store".
  string(REGEX REPLACE "^zolt_" "zolt." _category ${name})
  target_compile_definitions(${name} PRIVATE ZOLT_LOG_CATEGORY="${_category}")
  zolt_warnings(${name})
  zolt_precompile(${name})
  set(ZOLT_ALL_LIBS ${ZOLT_ALL_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# What a skipped test case prints: ctest then counts it as skipped, not passed.
set(ZOLT_GTEST_SKIPPED "\\[  SKIPPED \\]")

# One GoogleTest program per library: every .cpp in tests/<dir>.
function(zolt_add_test_dir dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE zolt_testsupport ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  zolt_warnings(${name})
  zolt_precompile(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "${ZOLT_GTEST_SKIPPED}")
endfunction()
