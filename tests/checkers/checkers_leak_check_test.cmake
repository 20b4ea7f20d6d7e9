# The sanitizers' leak check at the end of a test program, under the options
# every test runs with (cmake/StationTest.cmake).
add_library(checkers_dynamic_tls MODULE ${CMAKE_CURRENT_LIST_DIR}/DynamicTls.cpp)
add_executable(checkers_leak_check_child ${CMAKE_CURRENT_LIST_DIR}/LeakCheckChild.cpp)
target_link_libraries(checkers_leak_check_child PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
station_add_test(checkers_leak_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LeakCheckTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LeakCheckRun.h
  LIBS Qt5::Core
  TIMEOUT 120)
target_compile_definitions(checkers_leak_check_test PRIVATE
  LEAK_CHECK_CHILD="$<TARGET_FILE:checkers_leak_check_child>"
  DYNAMIC_TLS_LIBRARY="$<TARGET_FILE:checkers_dynamic_tls>")
add_dependencies(checkers_leak_check_test checkers_leak_check_child checkers_dynamic_tls)
