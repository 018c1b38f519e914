# Shared build settings and the test helper.

option(TESSERLACE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

option(TESSERLACE_TSAN "Build with ThreadSanitizer (for the renderer's threading tests)" OFF)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(TESSERLACE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TESSERLACE_SANITIZE)
  set(_san -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
           -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# Where the build lays out the installed plug-in folder.
set(TESSERLACE_PLUGINS_DIR ${CMAKE_BINARY_DIR}/plugins)
set(TESSERLACE_BUNDLE_DIR ${TESSERLACE_PLUGINS_DIR}/Tesserlace.plugin)
set(TESSERLACE_FOLDER_DIR ${TESSERLACE_PLUGINS_DIR}/Tesserlace)

# tesserlace_test(<name> [X11] SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, registered as one CTest test run from the build root.
# X11: the test drives the X server (real pointer input, screenshots), so such
# tests take turns on the one display instead of running side by side.
function(tesserlace_test name)
  cmake_parse_arguments(T "X11" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(T_X11)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x11_display)
  endif()
endfunction()
