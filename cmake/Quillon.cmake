# Shared build rules: one static library per folder, one test executable per area.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/forms)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Xml Script UiTools Test)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.2-c++)

add_compile_options(-Wall -Wextra)
add_compile_definitions(QT_DEPRECATED_WARNINGS QT_NO_FOREACH)

if(QUILLON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The allocator of the program and the benchmarks. Every quote makes three
# small blocks on the quote link's thread (the quote, the queued call and its
# argument) that the GUI thread frees. glibc's allocator serves that from its
# slow path, since the making thread's cache never refills, and both threads
# take the arena's lock; mimalloc's free lists per thread and its deferred
# frees from other threads carry the same stream at about a sixth more quotes
# a second (BM_endToEnd), and keep the chart pictures' large blocks as fast as
# glibc does (jemalloc returned those to the system and lost it there).
# Sanitizer builds keep the sanitizer's allocator; -DQUILLON_MIMALLOC=OFF
# keeps glibc's (to compare).
option(QUILLON_MIMALLOC "Link the program and the benchmarks with mimalloc" ON)
add_library(quillon_allocator INTERFACE)
if(QUILLON_MIMALLOC AND NOT QUILLON_SANITIZE)
  find_package(mimalloc CONFIG QUIET)
  if(TARGET mimalloc)
    target_link_libraries(quillon_allocator INTERFACE mimalloc)
  else()
    message(WARNING "mimalloc not found (libmimalloc-dev): the program uses glibc's allocator")
  endif()
endif()

# Everything our libraries compile against.
add_library(quillon_deps INTERFACE)
target_link_libraries(quillon_deps INTERFACE
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Xml Qt5::Script Qt5::UiTools PkgConfig::LUA)
target_include_directories(quillon_deps INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

macro(quillon_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# quillon_folder_library(<name> [DEPS libs...]): a static library of every
# source file in the calling folder (not recursing into sub-folders).
function(quillon_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// folder without sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC quillon_deps ${ARG_DEPS})
endfunction()

# All program libraries, for the programs and tests. Static libraries that
# depend on one another in a cycle are listed by CMake as often as needed.
add_library(quillon_all INTERFACE)

# quillon_add_test(<name> SOURCES ... [LIBS ...] [TZ zone] [LABELS ...] [ONLY_LIBS])
# ONLY_LIBS links the given libraries alone instead of all program libraries,
# so that a test proves its library needs nothing else.
function(quillon_add_test name)
  cmake_parse_arguments(ARG "ONLY_LIBS" "TZ;TIMEOUT" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_ONLY_LIBS)
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE quillon_all Qt5::Test ${ARG_LIBS})
  endif()
  if(TARGET quillon_res)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:quillon_res>)
  endif()
  target_compile_definitions(${name} PRIVATE QUILLON_TEST_SRC_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  file(MAKE_DIRECTORY ${home})
  if(NOT ARG_TZ)
    set(ARG_TZ Asia/Shanghai)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS} WORKING_DIRECTORY ${home})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/run;TZ=${ARG_TZ};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# quillon_add_benchmark(<name> SOURCES ...): a Google Benchmark program, also
# run once briefly by CTest so that it keeps working.
function(quillon_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quillon_all benchmark::benchmark ${ARG_LIBS} quillon_allocator)
  target_compile_definitions(${name} PRIVATE QUILLON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(TARGET quillon_res)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:quillon_res>)
  endif()
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  file(MAKE_DIRECTORY ${home})
  add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.001 WORKING_DIRECTORY ${home})
  set_tests_properties(${name}_smoke PROPERTIES LABELS bench TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_RUNTIME_DIR=${home}/run;TZ=Asia/Shanghai;ASAN_OPTIONS=detect_leaks=0;QUILLON_BENCH_SMOKE=1")
endfunction()
