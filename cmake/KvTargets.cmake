# Helpers shared by every subsystem folder, so that adding a source or test file needs no
# edit of any CMakeLists: sources are collected by glob.

set(KV_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wno-unused-parameter)

# kv_add_library(<name> [DIRS subdir...] [LINK targets...])
# Builds kv_<name> from the *.cpp files of the calling folder (and of the named sub-folders),
# leaving out tests/. The folder above is the include root, so headers are included as
# "<folder>/<Header>.h".
function(kv_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d ${ARG_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    return()  # the folder has no code yet
  endif()
  add_library(kv_${name} STATIC ${srcs} ${hdrs})
  target_include_directories(kv_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(kv_${name} PRIVATE ${KV_WARNINGS})
  if(KV_WERROR)
    target_compile_options(kv_${name} PRIVATE -Werror)
  endif()
  target_link_libraries(kv_${name} PUBLIC ${ARG_LINK})
endfunction()

# kv_add_tests(<name> [LINK targets...] [XVFB])
# One GoogleTest binary kv_<name>_tests from tests/*.cpp of the calling folder, registered with
# CTest. Qt runs on its offscreen platform; XVFB runs the binary under xvfb-run for OpenGL.
function(kv_add_tests name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB" "" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(kv_${name}_tests ${srcs})
  target_compile_options(kv_${name}_tests PRIVATE ${KV_WARNINGS})
  if(KV_WERROR)
    target_compile_options(kv_${name}_tests PRIVATE -Werror)
  endif()
  target_compile_definitions(kv_${name}_tests PRIVATE
      KV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" KV_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  target_link_libraries(kv_${name}_tests PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp)
    target_link_libraries(kv_${name}_tests PRIVATE GTest::gtest_main)
  endif()
  set(cmd $<TARGET_FILE:kv_${name}_tests>)
  if(ARG_XVFB)
    set(cmd xvfb-run -a -s "-screen 0 1280x1024x24" ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1"
      TIMEOUT 1200)
  if(ARG_XVFB)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "LIBGL_ALWAYS_SOFTWARE=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endfunction()

# Copies resources/ (Key.bin, Code Templates, Library/, Bin/, ...) beside the executables.
function(kv_copy_resources)
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources)
    file(GLOB_RECURSE res CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
    set(outs)
    foreach(f ${res})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/resources ${f})
      set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${rel})
      add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
                         DEPENDS ${f} VERBATIM)
      list(APPEND outs ${out})
    endforeach()
    add_custom_target(kv_resources ALL DEPENDS ${outs})
  else()
    add_custom_target(kv_resources ALL)
  endif()
endfunction()
