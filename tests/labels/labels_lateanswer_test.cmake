# Starts a print server of its own (cupsd, as root) behind a socket that holds
# its answers back, as a slow print server would.
station_add_test(labels_lateanswer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LateAnswerTest.cpp
  LIBS labels labels_test_support)
