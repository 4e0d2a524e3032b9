# The installed layout and the Debian package (scripts of their own; they install nothing outside
# a scratch folder).
foreach(check install deb)
  add_test(NAME packaging.${check} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh ${check} ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.${check} PROPERTIES TIMEOUT 300 RESOURCE_LOCK packaging)
endforeach()
