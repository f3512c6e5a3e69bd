# Helpers shared by every module, test and benchmark.

# add_subdirectory for each child of DIR that has a CMakeLists.txt.
function(quillon_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# quillon_module(<name> [DEPS targets...])
# One static library, quillon_<name>, from every .cpp below the current folder.
function(quillon_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(quillon_${name} STATIC ${srcs})
  target_include_directories(quillon_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(quillon_${name} PUBLIC ${M_DEPS})
endfunction()

# quillon_test(<module> [DEPS targets...])
# One GoogleTest executable per module, registered with ctest under the
# module's label.
function(quillon_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} quillon_testsupport
                        GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES LABELS "${name}" TIMEOUT 900)
endfunction()

# quillon_bench(<name> [DEPS targets...]) from bench/<name>.cpp
function(quillon_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()
