# The backend tests talk to the fake backend stand-in over loopback.
if(TARGET test_backend)
  target_link_libraries(test_backend PRIVATE vornak_fake_backend)
  add_dependencies(test_backend vornak-fake-backend)
endif()
# A release configure refuses build settings whose signing keys are still placeholders (and names
# the key); settings with keys of their own pass.
foreach(_case "BuildSettings|${CMAKE_SOURCE_DIR}/app/backend/BuildSettings.json|endpointListKey"
              "MissingManifestKey|${CMAKE_CURRENT_SOURCE_DIR}/backend/data/release-signing-keys-missing.json|routingManifestKey")
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _what)
  list(GET _parts 1 _file)
  list(GET _parts 2 _key)
  add_test(NAME ReleaseSigningKeys.Refuses${_what}
    COMMAND ${CMAKE_COMMAND} -DVORNAK_BUILD_SETTINGS=${_file} -P ${CMAKE_SOURCE_DIR}/cmake/VornakSigningKeys.cmake)
  set_tests_properties(ReleaseSigningKeys.Refuses${_what} PROPERTIES LABELS backend
    PASS_REGULAR_EXPRESSION "\"${_key}\"")
endforeach()
add_test(NAME ReleaseSigningKeys.AcceptsOwnKeys
  COMMAND ${CMAKE_COMMAND} -DVORNAK_BUILD_SETTINGS=${CMAKE_CURRENT_SOURCE_DIR}/backend/data/release-signing-keys.json
          -P ${CMAKE_SOURCE_DIR}/cmake/VornakSigningKeys.cmake)
set_tests_properties(ReleaseSigningKeys.AcceptsOwnKeys PROPERTIES LABELS backend)
