station_add_test(labels_dots_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelDotsTest.cpp
  LIBS labels labels_test_support)
