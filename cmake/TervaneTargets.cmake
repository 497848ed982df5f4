# Helpers shared by the folders' CMake files.

# tv_library(NAME DIR [DEPS ...]): a static library of every .cpp directly in DIR
# (and in DIR/win on Windows, DIR/posix elsewhere).
function(tv_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS ${dir}/win/*.cpp)
  else()
    file(GLOB plat CONFIGURE_DEPENDS ${dir}/posix/*.cpp)
  endif()
  list(APPEND srcs ${plat})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tv_test_folder(DIR [DEPS ...]): one test program per *_test.cpp in DIR, each
# run by CTest (under Wine when cross-compiling). Files in DIR/support/ are
# linked into each of them; DIR/win only on Windows, DIR/posix elsewhere.
# A program that passes but skipped tests exits with 77 (tests/TestMain.cpp)
# and CTest reports it as skipped; failures still fail it.
function(tv_test_folder dir)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS ${dir}/win/*_test.cpp)
  else()
    file(GLOB plat CONFIGURE_DEPENDS ${dir}/posix/*_test.cpp)
  endif()
  list(APPEND tests ${plat})
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  if(NOT TARGET tv_test_main)
    add_library(tv_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
    target_link_libraries(tv_test_main PUBLIC GTest::gmock GTest::gtest)
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${ARG_PREFIX}${base})
    add_executable(${exe} ${src} ${support})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} tv_test_main)
    target_compile_definitions(${exe} PRIVATE TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
    # Tests that change the program's registry key run one at a time. So do
    # tests that show windows (their source names HWND, a form or a UI
    # driver): the active window and the keyboard focus belong to the whole
    # desktop, and a test driving its modal dialog through them would lose
    # them to another test's window. Tests marked TV_TEST_TAKES_DESKTOP (they
    # open windows of another program) run alone.
    set(locks "")
    file(STRINGS ${src} uses_registry REGEX "TV_TEST_USES_REGISTRY")
    if(uses_registry)
      list(APPEND locks tervane_registry)
    endif()
    file(STRINGS ${src} uses_desktop REGEX "HWND|Form\\.h|Driver\\.h|ProgramRun")
    if(uses_desktop)
      list(APPEND locks tervane_desktop)
    endif()
    if(locks)
      set_tests_properties(${exe} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
    file(STRINGS ${src} takes_desktop REGEX "TV_TEST_TAKES_DESKTOP")
    if(takes_desktop)
      set_tests_properties(${exe} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()
