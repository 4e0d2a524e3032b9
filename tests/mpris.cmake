# The desktop's media interface (MPRIS 2) and the screen saver's inhibition, on a private session
# bus of the test's own.
find_program(ZEPHRA_DBUS_RUN_SESSION dbus-run-session)
add_executable(test_mpris mpris_test.cpp)
zephra_target(test_mpris)
target_link_libraries(test_mpris PRIVATE zephra_ui zephra_moviewriter zephra_test_headers Qt6::Test Qt6::DBus)
if(ZEPHRA_DBUS_RUN_SESSION)
  add_test(NAME mpris COMMAND ${ZEPHRA_DBUS_RUN_SESSION} -- $<TARGET_FILE:test_mpris>)
else()
  add_test(NAME mpris COMMAND test_mpris)
endif()
set_tests_properties(mpris PROPERTIES ENVIRONMENT "${ZEPHRA_TEST_ENV}" TIMEOUT 300)
