# Helpers shared by every subsystem folder, so that adding a source or test file needs no
# edit of any CMakeLists: sources are collected by glob.

# The environment of every test: sanitizer findings are fatal and leaks are reported, except
# the library-internal ones listed in tools/lsan.supp.
set(KV_TEST_ENVIRONMENT
    LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

set(KV_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wno-unused-parameter)

# kv_add_library(<name> [DIRS subdir...] [LINK targets...] [QT_FREE])
# Builds kv_<name> from the *.cpp files of the calling folder (and of the named sub-folders),
# leaving out tests/ and the files a kv_add_core_library call of the folder has claimed; the
# core is then linked in, and with no files left kv_<name> stands for the core alone. QT_FREE
# marks a library that must not use Qt at all (see kv_check_qt_free). The folder above is the
# include root, so headers are included as "<folder>/<Header>.h".
function(kv_add_library name)
  cmake_parse_arguments(ARG "QT_FREE" "" "DIRS;LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d ${ARG_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${more})
  endforeach()
  set(core)
  if(TARGET kv_${name}_core)
    set(core kv_${name}_core)
    get_target_property(claimed kv_${name}_core SOURCES)
    list(REMOVE_ITEM srcs ${claimed})
    list(REMOVE_ITEM hdrs ${claimed})
  endif()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    if(core)  # everything of the folder is core
      add_library(kv_${name} INTERFACE)
      target_link_libraries(kv_${name} INTERFACE ${core} ${ARG_LINK})
    endif()
    return()  # else the folder has no code yet
  endif()
  list(APPEND srcs ${hdrs})
  foreach(d ${ARG_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    if(core)
      list(REMOVE_ITEM more ${claimed})
    endif()
    list(APPEND srcs ${more})
  endforeach()
  _kv_library(kv_${name} ${srcs})
  target_link_libraries(kv_${name} PUBLIC ${core} ${ARG_LINK})
  if(ARG_QT_FREE)
    kv_check_qt_free(kv_${name})
  endif()
endfunction()

# kv_add_core_library(<name> FILES file... [LINK targets...])
# The Qt-free core of a folder whose other files form a Qt host: kv_<name>_core from exactly the
# listed files (relative to the folder), checked by kv_check_qt_free. Call it before
# kv_add_library(<name> ...), which then builds the host from every other file.
function(kv_add_core_library name)
  cmake_parse_arguments(ARG "" "" "FILES;LINK" ${ARGN})
  list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  _kv_library(kv_${name}_core ${ARG_FILES})
  target_link_libraries(kv_${name}_core PUBLIC ${ARG_LINK})
  kv_check_qt_free(kv_${name}_core)
endfunction()

function(_kv_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  if(KV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kv_check_qt_free(<target>)
# Fails the build when a library meant to be plain C++ pulls in Qt: at configure time when Qt is
# anywhere among its link dependencies (direct or through other targets), and after each build
# of it when its object code refers to a Qt symbol. Without Qt among its dependencies no Qt
# header is on its include path either, so an #include of one fails to compile.
function(kv_check_qt_free target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  # Deferred to the end of the configuration, when every target it may link exists; the name is
  # spelled out now, since a deferred call reads its variables only when it runs.
  cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kv_check_qt_free_links ${target})")
  add_custom_command(TARGET ${target} POST_BUILD
      COMMAND sh -c "if nm -C --undefined-only \"$1\" | grep -E '\\b(Q[A-Z][A-Za-z0-9]+|qt_[A-Za-z_]+)\\b'; then echo \"$2 must not use Qt; it refers to the symbols above\" >&2; exit 1; fi"
              kv_check_qt_free $<TARGET_FILE:${target}> ${target}
      VERBATIM)
endfunction()

function(_kv_check_qt_free_links target)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    set(deps)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(more ${t} ${prop})
      if(more)
        list(APPEND deps ${more})
      endif()
    endforeach()
    foreach(d ${deps})
      # Names inside generator expressions ($<TARGET_NAME_IF_EXISTS:x>, $<LINK_ONLY:x>) count too.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" d "${d}")
      if(d MATCHES "(^|[/:])Qt[0-9]*(::|Core|Gui|Widgets)|libQt")
        message(FATAL_ERROR "${target} must not use Qt, but it links ${d} (through ${t})")
      endif()
      if(TARGET ${d})
        list(APPEND pending ${d})
      endif()
    endforeach()
  endwhile()
endfunction()

# kv_add_tests(<name> [DIR folder] [LINK targets...] [XVFB] [QT_FREE])
# One GoogleTest binary kv_<name>_tests from the *.cpp files of DIR (tests/ of the calling folder
# when none is named; a main.cpp there replaces GoogleTest's), registered with CTest. Qt runs on
# its offscreen platform; XVFB runs the binary under xvfb-run for OpenGL. QT_FREE marks the tests
# of a core, which must not use Qt at all (checked as kv_check_qt_free checks a library).
function(kv_add_tests name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB;QT_FREE" "DIR" "LINK" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(kv_${name}_tests ${srcs})
  add_dependencies(kv_test_binaries kv_${name}_tests)
  target_compile_options(kv_${name}_tests PRIVATE ${KV_WARNINGS})
  if(KV_WERROR)
    target_compile_options(kv_${name}_tests PRIVATE -Werror)
  endif()
  target_compile_definitions(kv_${name}_tests PRIVATE
      KV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" KV_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  target_link_libraries(kv_${name}_tests PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock)
  # The units under test read their support files (Key.bin, Library/) from beside the binary,
  # so building a test binary alone must place them there.
  if(TARGET kv_resources)
    add_dependencies(kv_${name}_tests kv_resources)
  endif()
  if(NOT EXISTS ${dir}/main.cpp)
    target_link_libraries(kv_${name}_tests PRIVATE GTest::gtest_main)
  endif()
  if(ARG_QT_FREE)
    kv_check_qt_free(kv_${name}_tests)
  endif()
  set(cmd $<TARGET_FILE:kv_${name}_tests>)
  if(ARG_XVFB)
    set(cmd xvfb-run -a -s "-screen 0 1280x1024x24" ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set(env ${KV_TEST_ENVIRONMENT})
  if(ARG_XVFB)
    # The X server stands in for the offscreen platform; Mesa draws in software.
    list(APPEND env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1)
  elseif(NOT ARG_QT_FREE)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 1200)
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
