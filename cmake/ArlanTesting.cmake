# Test set-up: GoogleTest from Debian natively, built from Debian's sources
# with the cross compiler for the Windows build and for the 32-bit native
# build (Debian's library is 64-bit only). Every test executable is one CTest
# entry; under Wine, CMAKE_CROSSCOMPILING_EMULATOR runs it.

enable_testing()

option(ARLAN_GTEST_FROM_SOURCE "Build GoogleTest from its sources with this build's flags"
       ${CMAKE_CROSSCOMPILING})

if(ARLAN_GTEST_FROM_SOURCE)
  set(ARLAN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ARLAN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wno-error>)
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# arlan_add_test(NAME SOURCES src... [LIBS lib...])
# One executable, one CTest entry.
function(arlan_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# arlan_add_tests(TESTS name... LIBS lib...)
# Each name.cpp of the calling folder becomes its own test executable, linked
# with the given libraries. The names are listed rather than globbed, so that
# a new test file is added on purpose and the build never runs a stray one.
function(arlan_add_tests)
  cmake_parse_arguments(T "" "" "TESTS;LIBS" ${ARGN})
  foreach(name ${T_TESTS})
    arlan_add_test(${name} SOURCES ${name}.cpp LIBS ${T_LIBS})
  endforeach()
endfunction()
