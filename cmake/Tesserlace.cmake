# Shared build settings and the test helper.

option(TESSERLACE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The PowerPC build has no cairo, libpng or X11: it builds the core and its
# tests only, without the window layer, the dialog, the plug-in, the host
# program and the tools. Its toolchain file sets it.
option(TESSERLACE_CORE_ONLY "Build only host/, render/, engine/, carbon/ and their tests" OFF)

option(TESSERLACE_TSAN "Build with ThreadSanitizer (for the renderer's threading tests)" OFF)
# The benchmarks and viewers under tools/ are left out of "all" when OFF (the
# sanitizer builds, which only run the tests); the generators the bundle needs
# are still built, as dependencies of the resources.
option(TESSERLACE_TOOLS "Build the benchmarks and developer tools with the default target" ON)
# Unity builds: the sources of a target compiled a few at a time as one
# translation unit, so that the heavy headers (GoogleTest above all) are
# parsed once a batch rather than once a file; about half the compile time
# of a clean build. Targets whose sources share file-local names opt out
# (tesserlace_no_unity).
option(TESSERLACE_UNITY "Compile each target's sources in unity batches" ON)
if(TESSERLACE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()
# Targets whose sources reuse file-local names, compiled one file at a time.
function(tesserlace_no_unity)
  foreach(_t ${ARGN})
    if(TARGET ${_t})
      set_target_properties(${_t} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC notes where a vector-extension value is passed or returned in a way
# older GCC releases did differently (on PowerPC for every such helper); the
# lane vectors never cross into code built by another compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-psabi)
endif()
# CI's release build turns warnings into errors so that none come back; off by
# default, since another compiler may warn where this one does not.
option(TESSERLACE_WERROR "Treat compiler warnings as errors" OFF)
if(TESSERLACE_WERROR)
  add_compile_options(-Werror)
endif()
# gold links the many test binaries in about half the time of the default
# linker, with the same archive rules; it comes with binutils.
option(TESSERLACE_GOLD "Link with gold when the compiler can" ON)
if(TESSERLACE_GOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold TESSERLACE_HAVE_GOLD)
  if(TESSERLACE_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()
if(TESSERLACE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# No fused multiply-add: the PowerPC build would otherwise contract a * b + c
# where x86_64 rounds twice, and renders of the two builds must compare.
add_compile_options(-ffp-contract=off)
# Plain char is signed on x86_64 and unsigned on Linux/PowerPC; byte code
# uses unsigned char, and the flag keeps the rest alike on both builds.
add_compile_options(-fsigned-char)
# 64-bit file offsets, inode numbers and times on a 32-bit build (no-ops on
# x86_64): without them stat and readdir fail on large file systems.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
if(TESSERLACE_SANITIZE)
  set(_san -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
           -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # Targets marked with tesserlace_uninstrumented compile without them.
  add_compile_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:TESSERLACE_UNINSTRUMENTED>>>:${_san}>")
  add_link_options(${_san})
  # The tests' own code (GoogleTest's expansions above all) keeps AddressSanitizer
  # but not the undefined-behaviour checks, which doubled its compile time; the
  # code under test keeps both.
  set(TESSERLACE_TEST_SAN -fno-sanitize=undefined,float-cast-overflow,float-divide-by-zero)
endif()
# tesserlace_uninstrumented(<targets...>): in the sanitizer build, these
# libraries are compiled without the sanitizers and without line tables. The
# window layer's, the dialog's and the Carbon dialogs' tests run in the
# release build only; the sanitizer build needs their code just to link the
# plug-in, and instrumenting it took a quarter of that build's time.
function(tesserlace_uninstrumented)
  if(TESSERLACE_SANITIZE)
    foreach(_t ${ARGN})
      if(TARGET ${_t})
        set_target_properties(${_t} PROPERTIES TESSERLACE_UNINSTRUMENTED ON)
        target_compile_options(${_t} PRIVATE -O0 -g0)
      endif()
    endforeach()
  endif()
endfunction()

# Where the build lays out the installed plug-in folder.
set(TESSERLACE_PLUGINS_DIR ${CMAKE_BINARY_DIR}/plugins)
set(TESSERLACE_BUNDLE_DIR ${TESSERLACE_PLUGINS_DIR}/Tesserlace.plugin)
set(TESSERLACE_FOLDER_DIR ${TESSERLACE_PLUGINS_DIR}/Tesserlace)

# GoogleTest: the installed one natively; for a cross build, built for the
# target from the sources of Debian's googletest package.
macro(tesserlace_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    set(TESSERLACE_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources for the target")
    if(NOT EXISTS ${TESSERLACE_GTEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "No GoogleTest sources in ${TESSERLACE_GTEST_SOURCE} (Debian package googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TESSERLACE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its code only reports; the tests' own optimisation is enough for it.
    foreach(_t gtest gtest_main)
      target_compile_options(${_t} PRIVATE ${TESSERLACE_TEST_OPT})
    endforeach()
    if(NOT TARGET GTest::gtest)  # newer sources name them themselves
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()

# The precompiled GoogleTest header of the test binaries, made once per build
# by a target of its own with only the tree-wide flags, so that every test
# binary (whatever its own definitions) can use it. Off by default under
# ccache, which cannot cache compilations that use it without extra settings.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(_pch_default OFF)
else()
  set(_pch_default ON)
endif()
option(TESSERLACE_TEST_PCH "Share one precompiled GoogleTest header among the test binaries" ${_pch_default})
macro(tesserlace_test_pch)
  if(TESSERLACE_TEST_PCH)
    file(WRITE ${CMAKE_BINARY_DIR}/tesserlace_test_pch.cpp "int main() { return 0; }\n")
    add_executable(tesserlace_test_pch ${CMAKE_BINARY_DIR}/tesserlace_test_pch.cpp)
    target_link_libraries(tesserlace_test_pch PRIVATE GTest::gtest)
    target_compile_options(tesserlace_test_pch PRIVATE ${TESSERLACE_TEST_OPT} ${TESSERLACE_TEST_SAN})
    target_precompile_headers(tesserlace_test_pch PRIVATE <gtest/gtest.h>)
  endif()
endmacro()

# The standard headers, precompiled once per library target: for the targets
# compiled one file at a time they were most of each file's parsing. Off under
# ccache, as the tests' header is.
option(TESSERLACE_LIB_PCH "Precompile the standard headers of the library targets" ${_pch_default})
function(tesserlace_std_pch)
  if(TESSERLACE_LIB_PCH)
    foreach(_t ${ARGN})
      if(TARGET ${_t})
        target_precompile_headers(${_t} PRIVATE <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib>
          <cstring> <functional> <map> <memory> <string> <string_view> <unordered_map> <utility> <vector>)
      endif()
    endforeach()
  endif()
endfunction()

# The test binaries' own code may be compiled with its own optimisation level,
# given after the build type's (the libraries under test keep the build
# type's): scripts/build uses -O1 in the release build and -Og in the
# sanitizer builds, where it halves the instrumented GoogleTest code's compile
# time and keeps every check.
set(TESSERLACE_TEST_OPT "" CACHE STRING "Optimisation flag for the test binaries' sources (empty: the build type's)")

# The source folders (relative to the tree's root) whose test programs a
# build makes and runs; empty: every folder. Another folder's tests are
# registered but disabled, and their programs are not built by default.
# The sanitizer build of CI runs the core's, the host program's and the
# foundation tests (among them the fuzz and hostile-input tests) this way.
set(TESSERLACE_TEST_FOLDERS "" CACHE STRING "Folders whose tests are built and run (empty: all)")

# tesserlace_tests_run(<var>): whether this folder's tests are built and run
# (its top folder is in TESSERLACE_TEST_FOLDERS, or that is empty).
function(tesserlace_tests_run var)
  set(_run ON)
  if(TESSERLACE_TEST_FOLDERS)
    file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" _top "${_folder}")
    if(NOT _top IN_LIST TESSERLACE_TEST_FOLDERS)
      set(_run OFF)
    endif()
  endif()
  set(${var} ${_run} PARENT_SCOPE)
endfunction()

# tesserlace_test(<name> [X11] [HEAVY] SOURCES <files...> [LIBS <libs...>] [NATIVE_ONLY <cases...>]
#                 [PARTS <patterns...>])
# One GoogleTest binary, registered as one CTest test run from the build root.
# PARTS: a long program registered as several tests that ctest can spread
# over the cores: <name>_<i> runs the cases of the i-th pattern (GoogleTest
# patterns joined by ':') that no earlier part runs, the last, <name>_<n>,
# all the others.
# HEAVY: the test's own code does much of the work (references checked pixel
# by pixel, files copied): compiled at -O1 whatever TESSERLACE_TEST_OPT says,
# and without the shared header (made for that level).
# X11: the test drives the X server (real pointer input, screenshots), so such
# tests take turns on the one display instead of running side by side.
# NATIVE_ONLY names test cases (GoogleTest patterns) left out under emulation:
# long runs whose outcome does not depend on the processor's byte order, which
# would take minutes under qemu (they still run natively and under ASan).
# The test's own sources use the shared precompiled GoogleTest header (see
# tesserlace_test_pch); sources from outside its folder (the shim, code of the
# library under test) are compiled as they are.
function(tesserlace_test name)
  cmake_parse_arguments(T "X11;HEAVY" "" "SOURCES;LIBS;NATIVE_ONLY;PARTS" ${ARGN})
  tesserlace_tests_run(_run)
  if(_run)
    add_executable(${name} ${T_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  endif()
  if(TESSERLACE_PPC_EMULATED)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/emulation/MffsShim.cpp)
  endif()
  set(_opt ${TESSERLACE_TEST_OPT})
  if(T_HEAVY AND TESSERLACE_TEST_OPT)
    set(_opt -O1)
  endif()
  target_compile_options(${name} PRIVATE ${_opt} ${TESSERLACE_TEST_SAN})
  if(TESSERLACE_TEST_PCH AND "${_opt}" STREQUAL "${TESSERLACE_TEST_OPT}")
    target_precompile_headers(${name} REUSE_FROM tesserlace_test_pch)
    get_target_property(_srcs ${name} SOURCES)
    foreach(_s ${_srcs})
      get_filename_component(_abs ${_s} ABSOLUTE)
      string(FIND "${_abs}" "${CMAKE_CURRENT_SOURCE_DIR}/" _at)
      if(NOT _at EQUAL 0)
        set_source_files_properties(${_s} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(_skip)
  if(TESSERLACE_PPC_EMULATED AND T_NATIVE_ONLY)
    list(JOIN T_NATIVE_ONLY ":" _skip)
  endif()
  set(_tests)
  if(T_PARTS)
    list(APPEND T_PARTS "*")
    list(LENGTH T_PARTS _n)
    math(EXPR _last "${_n} - 1")
    set(_earlier)
    foreach(_i RANGE ${_last})
      list(GET T_PARTS ${_i} _pattern)
      set(_not ${_earlier} ${_skip})
      list(JOIN _not ":" _not)
      list(APPEND _earlier ${_pattern})
      list(APPEND _tests ${name}_${_i})
      add_test(NAME ${name}_${_i} COMMAND ${name} --gtest_brief=1 --gtest_filter=${_pattern}-${_not}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    endforeach()
  else()
    set(_args --gtest_brief=1)
    if(_skip)
      list(APPEND _args --gtest_filter=-${_skip})
    endif()
    list(APPEND _tests ${name})
    add_test(NAME ${name} COMMAND ${name} ${_args} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  # The host program's checks (fresh, poisoned deliveries) stay on in every
  # test, where a filter reading memory it was not given is to be caught.
  # Under emulation the many-round cases run their first rounds only
  # (rt::EmulatedRounds in render/tests/RenderTestUtil.h).
  set(_env TESSERLACE_CHECK=1)
  if(TESSERLACE_PPC_EMULATED)
    list(APPEND _env TESSERLACE_EMULATED=1)
  endif()
  set_tests_properties(${_tests} PROPERTIES ENVIRONMENT "${_env}")
  if(NOT _run)
    set_tests_properties(${_tests} PROPERTIES DISABLED ON)
  endif()
  if(T_X11)
    set_tests_properties(${_tests} PROPERTIES RESOURCE_LOCK x11_display)
  endif()
endfunction()
