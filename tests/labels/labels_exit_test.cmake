# A child that ends while its print helper still works; the test reads its end.
add_executable(labels_exit_child ${CMAKE_CURRENT_LIST_DIR}/HelperAtExitChild.cpp)
target_link_libraries(labels_exit_child PRIVATE labels labels_test_support)
station_add_test(labels_exit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelperAtExitTest.cpp
  LIBS labels)
target_compile_definitions(labels_exit_test PRIVATE HELPER_AT_EXIT_CHILD="$<TARGET_FILE:labels_exit_child>")
add_dependencies(labels_exit_test labels_exit_child)
