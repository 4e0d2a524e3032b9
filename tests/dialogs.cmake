# The dialogs, image buttons, links and producer launch (QtTest, offscreen). One CTest test per group.
add_executable(test_dialogs dialogs_test.cpp)
zephra_target(test_dialogs)
target_link_libraries(test_dialogs PRIVATE zephra_ui zephra_moviewriter Qt6::Test)
target_compile_definitions(test_dialogs PRIVATE ZEPHRA_HOMEPAGE_URL="${ZEPHRA_HOMEPAGE_URL}"
  ZEPHRA_MAKER_URL="${ZEPHRA_MAKER_URL}" ZEPHRA_MAIL_ADDRESS="${ZEPHRA_MAIL_ADDRESS}")
foreach(group ImageButtons Settings Properties Links Producer)
  add_test(NAME dialogs.${group} COMMAND test_dialogs ${group})
  set_tests_properties(dialogs.${group} PROPERTIES ENVIRONMENT "${ZEPHRA_TEST_ENV}")
endforeach()
