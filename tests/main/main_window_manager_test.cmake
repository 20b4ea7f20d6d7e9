# The main window under a window manager (openbox) on an X server of the
# test's own, which it starts and stops itself: at 1920x1080, where the main
# window covers the screen, and at 1366x768 with a task bar of 40 pixels. The
# keyboard tests of main_window_test run here too, where a window's activation
# is a round trip to the window manager. The main window starts the throughput
# server (port 3600).
station_add_test(main_window_manager_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WindowManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowKeyboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowManagerMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrivateXDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrivateXDisplay.h
    ${CMAKE_CURRENT_LIST_DIR}/XWindowProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XWindowProbe.h
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowFixture.h
  LIBS mainshell backendsim sdk_test_support PkgConfig::XCB
  RESOURCE_LOCK port3600
  TIMEOUT 300)
add_test(NAME main_window_manager_task_bar_test COMMAND main_window_manager_test --screen=1366x768 --task-bar=40)
station_test_environment(wm_env TRUE)
set_tests_properties(main_window_manager_task_bar_test PROPERTIES
  ENVIRONMENT "${wm_env}" TIMEOUT 300 RESOURCE_LOCK port3600)
