# Helpers shared by every module, test and benchmark.

# Precompiled headers (-DQUILLON_PCH=ON): the JSON library and the standard
# headers that most files include are parsed once per build instead of once
# per file; the tests add GoogleTest. Every module reuses the one header of
# its kind, so it is compiled twice per build. On a sample of twenty files it
# saves about a fifth of the compile time, light files lose a little (the
# header is large to load). It is off by default: GCC 12 reports spurious
# -Warray-bounds warnings in some files when they are compiled against it
# (src/expansion/delivery/paste_services.cpp, for one), and the default build
# stays free of warnings.
option(QUILLON_PCH "Precompile the heavy library headers" OFF)
set(QUILLON_PCH_HEADERS <nlohmann/json.hpp> <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional>
    <map> <memory> <mutex> <optional> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
if(QUILLON_PCH)
  # Every file is compiled for threads (some libraries' flags ask for it), so
  # all of them can share one precompiled header.
  add_compile_options(-pthread)
  # The compiler cache takes files built with a precompiled header only when
  # it may ignore the header's time stamps and defines (it still hashes the
  # precompiled header's contents).
  if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/quillon_pch.cpp" "// The translation unit that builds the shared precompiled header.\n")
  add_library(quillon_pch STATIC "${CMAKE_BINARY_DIR}/quillon_pch.cpp")
  target_precompile_headers(quillon_pch PRIVATE ${QUILLON_PCH_HEADERS})
  add_library(quillon_test_pch STATIC "${CMAKE_BINARY_DIR}/quillon_pch.cpp")
  target_link_libraries(quillon_test_pch PRIVATE GTest::gmock GTest::gtest)
  target_precompile_headers(quillon_test_pch PRIVATE ${QUILLON_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# Makes `target` use the shared precompiled header of its kind (src or test).
function(quillon_use_pch target kind)
  if(QUILLON_PCH)
    target_precompile_headers(${target} REUSE_FROM ${kind})
  endif()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/unity.cmake")

# add_subdirectory for each child of DIR that has a CMakeLists.txt and was
# not added before (by quillon_add_subdir).
function(quillon_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  get_property(added GLOBAL PROPERTY quillon_added_dirs)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt" AND NOT "${child}" IN_LIST added)
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# add_subdirectory of one folder ahead of its siblings.
function(quillon_add_subdir dir)
  add_subdirectory("${CMAKE_SOURCE_DIR}/${dir}")
  set_property(GLOBAL APPEND PROPERTY quillon_added_dirs "${CMAKE_SOURCE_DIR}/${dir}")
endfunction()

# quillon_module(<name> [DEPS targets...])
# One static library, quillon_<name>, from every .cpp below the current folder.
function(quillon_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  quillon_unity_sources(quillon_${name} srcs ${srcs})
  add_library(quillon_${name} STATIC ${srcs})
  target_include_directories(quillon_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(quillon_${name} PUBLIC ${M_DEPS})
  quillon_use_pch(quillon_${name} quillon_pch)
endfunction()

# quillon_test(<module> [DEPS targets...] [SOURCES files...])
# One GoogleTest executable per module from every .cpp below the current
# folder and SOURCES (fixtures shared with other modules' tests), registered
# with ctest under the module's label. Its sources are batched as a
# library's are (QUILLON_UNITY).
function(quillon_test name)
  cmake_parse_arguments(T "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  quillon_unity_sources(test_${name} srcs ${srcs} ${T_SOURCES})
  quillon_unity_test_batches(${srcs})
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} quillon_testsupport
                        GTest::gmock GTest::gtest_main)
  quillon_use_pch(test_${name} quillon_test_pch)
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES LABELS "${name}" TIMEOUT 900)
endfunction()

# quillon_bench(<name> [DEPS targets...]) from bench/<name>.cpp
function(quillon_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()
