# What the throughput tests, and the tests of its users, share: a collector of
# the library's results, clients and listeners on loopback, output taps.
add_library(tputlib_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TputTestSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/TputTestSupport.h)
target_include_directories(tputlib_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tputlib_test_support PUBLIC tputlib tputclient GTest::gtest)
