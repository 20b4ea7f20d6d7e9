# The start state the station writes into its withdrawn main window's X hints,
# under Xvfb.
station_add_test(main_start_state_test GL
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowStartStateTest.cpp
  LIBS mainshell Qt5::X11Extras PkgConfig::XCB)
