# The backend tests talk to the fake backend stand-in over loopback.
if(TARGET test_backend)
  target_link_libraries(test_backend PRIVATE vornak_fake_backend)
  add_dependencies(test_backend vornak-fake-backend)
endif()
