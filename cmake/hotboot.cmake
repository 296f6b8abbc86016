# Project-wide helpers: warnings as errors on our own code, one library per subsystem whose sources
# are the .cpp files of its folders, and one test executable per test folder.

function(hotboot_warnings target)
  if(HOTBOOT_FUZZ)
    return()  # the fuzz tree is built with clang, which warns where GCC does not
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports std::string inserts at -O2/-O3 as overlapping copies (GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# hotboot_library(NAME [ASSEMBLY FILE] DIRS dir... DEPS target...). ASSEMBLY names the library as one
# of the application's ahead-of-time assemblies, whose metadata image the build writes.
function(hotboot_library name)
  cmake_parse_arguments(ARG "" "ASSEMBLY" "DIRS;DEPS" ${ARGN})
  if(ARG_ASSEMBLY)
    set_property(GLOBAL APPEND PROPERTY HOTBOOT_AOT_ASSEMBLIES ${ARG_ASSEMBLY})
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  if(sources)
    hotboot_warnings(${name})
  endif()
endfunction()

# The main of every test executable (tests/main): GoogleTest that resets process state between tests.
function(hotboot_test_main)
  if(NOT TARGET hotboot_test_main)
    add_library(hotboot_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/main/test_main.cpp)
    hotboot_warnings(hotboot_test_main)
    target_include_directories(hotboot_test_main PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(hotboot_test_main PUBLIC hotboot_engine GTest::gtest GTest::gmock)
  endif()
endfunction()

# hotboot_tests(NAME DIR dir DEPS target...): every *_test.cpp of the folder in one executable.
function(hotboot_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  hotboot_warnings(${name})
  hotboot_test_main()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hotboot_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    HOTBOOT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HOTBOOT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
