# The leak check of a program of ours on the X server (the video renderer),
# under the environment of the GL tests and of the station they start.
add_executable(checkers_gl_leak_check_child
  ${CMAKE_CURRENT_LIST_DIR}/GlLeakCheckChild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../devicelink/TestPictures.cpp)
target_include_directories(checkers_gl_leak_check_child PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../devicelink)
target_link_libraries(checkers_gl_leak_check_child PRIVATE devicelink Qt5::Test)
station_add_test(checkers_gl_leak_check_test GL
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlLeakCheckTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LeakCheckRun.h
  LIBS Qt5::Core
  TIMEOUT 900)
target_compile_definitions(checkers_gl_leak_check_test PRIVATE
  GL_LEAK_CHECK_CHILD="$<TARGET_FILE:checkers_gl_leak_check_child>")
add_dependencies(checkers_gl_leak_check_test checkers_gl_leak_check_child)
