# A release build must carry the service's own keys for checking signed endpoint lists and routing
# manifests. The sample build settings hold 32 zero bytes there, a key of small order under which
# anyone can make a signature that verifies; the program refuses such keys at run time, so a
# release with them could never take a signed document. Configuring one fails instead.
#
# Also runs as a script: cmake -DVORNAK_BUILD_SETTINGS=<file> -P cmake/VornakSigningKeys.cmake
function(vornak_check_signing_keys file text)
  foreach(key endpointListKey routingManifestKey)
    string(JSON value ERROR_VARIABLE error GET "${text}" ${key})
    if(error)
      set(value "")
    endif()
    string(STRIP "${value}" value)
    if(value MATCHES "^A*=*$")
      message(FATAL_ERROR
        "The build settings ${file} still hold the placeholder \"${key}\" (empty or 32 zero bytes), "
        "under which anyone can sign. Write the service's Ed25519 public key there (base64 of its 32 "
        "bytes) in a settings file of your own and configure with -DVORNAK_BUILD_SETTINGS=<that file>.")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ "${VORNAK_BUILD_SETTINGS}" _vornak_settings_text)
  vornak_check_signing_keys("${VORNAK_BUILD_SETTINGS}" "${_vornak_settings_text}")
endif()
