add_executable(app_config_save_child ${CMAKE_CURRENT_LIST_DIR}/ConfigSaveChild.cpp ${CMAKE_CURRENT_LIST_DIR}/ConfigSaveRecords.h)
target_link_libraries(app_config_save_child PRIVATE app)
station_add_test(app_config_save_kill_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigSaveKillTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConfigSaveRecords.h
  LIBS app
  TIMEOUT 300)
target_compile_definitions(app_config_save_kill_test PRIVATE CONFIG_SAVE_CHILD="$<TARGET_FILE:app_config_save_child>")
add_dependencies(app_config_save_kill_test app_config_save_child)
