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

# kv_add_library(<name> [LINK targets...] [QT_FREE])
# Builds kv_<name> from every *.cpp and *.h of the calling folder and of its sub-folders, leaving
# out qt/ and tests/ (wherever they are) and any sub-folder with a CMakeLists.txt of its own (a
# tool, a generator or the program, which build targets of their own). So the side a file is
# on is the folder it is put in: a folder with a Qt-free core builds kv_<folder> from its own
# files, and its qt/ sub-folder, through a CMakeLists.txt there, builds kv_<folder>_qt, the Qt
# host, which links the core. A folder that has a qt/ must mark its own library QT_FREE, and
# the names follow the folders; the build stops otherwise. QT_FREE marks a library that must
# not use Qt at all (see kv_check_qt_free). The folder above the subsystem folders is the
# include root, so headers are included as "<folder>/<Header>.h".
function(kv_add_library name)
  cmake_parse_arguments(ARG "QT_FREE" "" "LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(folder ${dir} NAME)
  set(expected ${folder})
  if(folder STREQUAL "qt")
    get_filename_component(parent ${dir} DIRECTORY)
    get_filename_component(parent ${parent} NAME)
    set(expected ${parent}_qt)
  endif()
  if(NOT name STREQUAL expected)
    message(FATAL_ERROR "the library of ${dir} is kv_${expected}, not kv_${name}")
  endif()
  if(IS_DIRECTORY ${dir}/qt AND NOT ARG_QT_FREE)
    message(FATAL_ERROR "kv_${name} is the core under the Qt host in ${dir}/qt: mark it QT_FREE")
  endif()

  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB_RECURSE own_builds ${dir}/*/CMakeLists.txt)
  set(srcs)
  foreach(f ${files})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(rel MATCHES "(^|/)(qt|tests)/")
      continue()
    endif()
    set(skip FALSE)
    foreach(b ${own_builds})
      get_filename_component(b ${b} DIRECTORY)
      string(FIND "${f}" "${b}/" at)
      if(at EQUAL 0)
        set(skip TRUE)
        break()
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND srcs ${f})
    endif()
  endforeach()
  set(units ${srcs})
  list(FILTER units INCLUDE REGEX "\\.cpp$")
  if(NOT units)
    return()  # the folder has no code yet
  endif()
  _kv_library(kv_${name} ${srcs})
  target_link_libraries(kv_${name} PUBLIC ${ARG_LINK})
  if(ARG_QT_FREE)
    kv_check_qt_free(kv_${name})
  endif()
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
# header is on its include path either, so an #include of one fails to compile. The target
# carries the property KV_QT_FREE, so that rules made later (the fuzz targets) can ask.
function(kv_check_qt_free target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF KV_QT_FREE TRUE)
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

# kv_add_tests(<name> [LINK targets...] [XVFB] [QT_FREE])
# One GoogleTest binary kv_<name>_tests from the *.cpp files of the calling folder's tests/ (a
# main.cpp there replaces GoogleTest's), registered with CTest: <folder>/tests/ builds
# kv_<folder>_tests and <folder>/qt/tests/ kv_<folder>_qt_tests. Qt runs on its offscreen
# platform; XVFB runs the binary under xvfb-run for OpenGL. QT_FREE marks the tests of a
# library that needs no Qt, which must not use Qt either (checked as kv_check_qt_free checks a
# library); a binary left without it says why where it is declared.
function(kv_add_tests name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB;QT_FREE" "" "LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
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
