# The station program closed soon after its start, with a print server that
# does not answer, and started again while it ends; under Xvfb. Each station
# keeps its instance key in its folder's own temporary folder.
station_add_test(main_close_test GL
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StationCloseTest.cpp
  LIBS stationdriver
  RESOURCE_LOCK port3600
  TIMEOUT 600)
target_compile_definitions(main_close_test PRIVATE STATION_PROGRAM="$<TARGET_FILE:dravonix>")
add_dependencies(main_close_test dravonix)
