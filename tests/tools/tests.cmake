# The echo tool's tests run the built program.
if(TARGET test_tools AND TARGET xray-config-echo)
  add_dependencies(test_tools xray-config-echo)
endif()
