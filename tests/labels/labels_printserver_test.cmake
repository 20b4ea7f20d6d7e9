# A station killed before it released its label's job; the test kills it.
add_executable(labels_heldjob_child ${CMAKE_CURRENT_LIST_DIR}/HeldJobChild.cpp)
target_link_libraries(labels_heldjob_child PRIVATE labels)
target_include_directories(labels_heldjob_child PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# Starts a print server of its own (cupsd, as root) and prints through it.
station_add_test(labels_printserver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelPrintServerTest.cpp
  LIBS labels labels_test_support)
set_target_properties(labels_printserver_test PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/labels)
target_compile_definitions(labels_printserver_test PRIVATE HELD_JOB_CHILD="$<TARGET_FILE:labels_heldjob_child>")
add_dependencies(labels_printserver_test labels_heldjob_child)
