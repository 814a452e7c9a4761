# Helpers shared by every folder. Sources are found by globbing so that a new
# file needs no edit of a CMakeLists.

# kolv_area(<name> <folder> [LIBS ...]): a static library of <folder>/*.cpp
# (tests excluded). An empty folder gives an interface library.
function(kolv_area name folder)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  endif()
endfunction()

# kolv_tests(<name> <folder> [LIBS ...]): one test program of
# tests/<folder>/*_test.cpp and <folder>/*_test.cpp, registered with CTest.
function(kolv_tests name folder)
  if(NOT KOLV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp
       ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_fixture.cpp)
  add_executable(${name} ${srcs} ${helpers})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE KOLV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             KOLV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "KOLV_PRESENTER=headless;KOLV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KOLV_PLATFORM_HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()

# kolv_benchmarks(<folder> [LIBS ...]): bench/<folder>_*.cpp, one program each.
function(kolv_benchmark name source)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE KOLV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kolv_empty_source(<list-var> <name>): a target whose folder has no source yet
# still builds, from one generated empty file.
function(kolv_empty_source var name)
  if(NOT ${var})
    set(f ${CMAKE_BINARY_DIR}/generated/${name}_empty.cpp)
    if(NOT EXISTS ${f})
      file(WRITE ${f} "// nothing yet\n")
    endif()
    set(${var} ${f} PARENT_SCOPE)
  endif()
endfunction()
