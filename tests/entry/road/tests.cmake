# The whole road of the program through its accessibility tree, against the loopback demo, on a
# virtual display of its own. Its screenshots and logs stay in the build folder's "road-test".
if(TARGET vornak-demo)
  add_test(NAME WholeRoadThroughAccessibility
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-road-test --bin ${CMAKE_BINARY_DIR}/bin --out ${CMAKE_BINARY_DIR}/road-test)
  set_tests_properties(WholeRoadThroughAccessibility PROPERTIES LABELS road TIMEOUT 300)
endif()
