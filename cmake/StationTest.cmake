# The GL tests' leak check needs the software GL driver mapped when it runs.
# Left to itself, the close of the X connection unloads the driver before the
# check: what the driver still held then shows as lost, in frames of no module
# (or of whatever was mapped there since) that no suppression can name.
# Preloaded, the driver stays, and so do the globals that hold its records.
# Under GCC the address sanitizer's runtime is a shared library that refuses to
# start unless it is the first one loaded, so it is preloaded ahead of the
# driver; clang links it into the program.
if(STATION_SANITIZE STREQUAL "address")
  find_library(STATION_GL_DRIVER NAMES swrast_dri.so PATH_SUFFIXES dri)
  if(NOT STATION_GL_DRIVER)
    message(FATAL_ERROR "The software GL driver swrast_dri.so was not found (Debian package libgl1-mesa-dri); "
                        "the GL tests' leak check needs it. Set STATION_GL_DRIVER to its path.")
  endif()
  set(station_gl_preload ${STATION_GL_DRIVER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE station_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(station_asan_runtime "${station_asan_runtime}" REALPATH)
    if(NOT EXISTS "${station_asan_runtime}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no address sanitizer runtime (libasan.so)")
    endif()
    set(station_gl_preload "${station_asan_runtime}:${station_gl_preload}")
  endif()
endif()

# station_test_environment(<out-var> <gl>): the environment every test runs in
# (sanitizer options and suppressions, the Qt platform); gl true for tests that
# need the X server.
function(station_test_environment out gl)
  # intercept_tls_get_addr=0: the runtime sizes a thread's dynamic thread-local
  # block by a guess that, with Debian 12's C library, reads the allocator's own
  # chunk header as a size; the leak check at the end then scans a range that is
  # not mapped and its tracer dies ("Tracer caught signal 11"), checking
  # nothing. Those blocks are ordinary heap allocations here, reached from the
  # thread's own records, so the check still sees what they hold
  # (tests/checkers).
  set(env
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    "QT_LOGGING_RULES=qt.qpa.*=false"
    "STATION_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(NOT gl)
    # Under xvfb-run the offscreen plugin would take GLX from the display and
    # give GL widgets a context; these tests run without one.
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "QT_QPA_OFFSCREEN_NO_GLX=1")
  else()
    list(APPEND env "LIBGL_ALWAYS_SOFTWARE=1")
    # libxkbcommon-x11 strndup()s keymap names that are not NUL-terminated
    # inside their buffer; the strict check reports that on every X connection.
    list(TRANSFORM env REPLACE "strict_string_checks=1" "strict_string_checks=0")
    # The leak check's list for programs on the X server names only libraries
    # that never call into ours (tests/lsan-gl.supp says why each one).
    list(TRANSFORM env REPLACE "tests/lsan.supp" "tests/lsan-gl.supp")
    if(station_gl_preload)
      # STATION_GL_PRELOAD: the test hands the preload on to the programs of
      # ours it starts, and to no other (tests/support/GlPreload.h).
      list(APPEND env "LD_PRELOAD=${station_gl_preload}" "STATION_GL_PRELOAD=${station_gl_preload}")
    endif()
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# station_add_test(<name> SOURCES <files...> LIBS <targets...> [GL] [LABELS <labels...>] [RESOURCE_LOCK <locks...>])
#
# One GoogleTest executable registered as one CTest test. Widget tests run on the
# offscreen platform; GL tests need the X server that the test command provides
# through xvfb-run.
function(station_add_test name)
  cmake_parse_arguments(T "GL" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} station_test_support)
  add_test(NAME ${name} COMMAND ${name})
  station_test_environment(env ${T_GL})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()
