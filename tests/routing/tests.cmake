# The manifest tests fetch the app configuration from the fake backend stand-in over loopback.
if(TARGET test_routing)
  target_link_libraries(test_routing PRIVATE vornak_fake_backend)
  add_dependencies(test_routing vornak-fake-backend)
endif()
# The shipped core data files are made with the interface library's resources.
if(TARGET test_routing AND TARGET vornak_ui)
  add_dependencies(test_routing vornak_ui)
endif()
