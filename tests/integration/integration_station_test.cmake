# The station program end to end under Xvfb: it serves the throughput port
# (3600) and holds the single-instance key of "dravonix".
# Labels go to the demo's print server (scripts/demo/print-server.sh) and are read
# back with the label tests' page renderer and code reader.
station_add_test(integration_station_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StationEndToEndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DemoPrintServer.cpp ${CMAKE_CURRENT_LIST_DIR}/DemoPrintServer.h
    ${CMAKE_CURRENT_LIST_DIR}/CameraLogLines.cpp ${CMAKE_CURRENT_LIST_DIR}/CameraLogLines.h
  LIBS stationdriver backendsim tputlib_test_support labels_test_support
  RESOURCE_LOCK port3600 dravonix_instance
  TIMEOUT 1800)
target_compile_definitions(integration_station_test PRIVATE STATION_PROGRAM="$<TARGET_FILE:dravonix>")
add_dependencies(integration_station_test dravonix)
