# The runner's tests use its logic library and start the stand-in program built from it.
if(TARGET test_runner)
  target_link_libraries(test_runner PRIVATE vornak_runner)
  add_dependencies(test_runner vornak-standin-app vornak)
endif()
