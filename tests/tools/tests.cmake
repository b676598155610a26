# The tools' tests run the built programs (the VPN driver with the stand-in core and Windows tools,
# and the program itself as its network guard).
foreach(tool xray-config-echo xray-config-build health-probe-round vornak-screenshot vornak-vpn-driver vornak vornak-windows-tools
             vornak_standin_core)
  if(TARGET test_tools AND TARGET ${tool})
    add_dependencies(test_tools ${tool})
  endif()
endforeach()
# The release lane's check for test-only switches must find them in this test build.
if(TARGET vornak AND TARGET vornak_ui AND TARGET vornak_screens)
  add_test(NAME ReleaseLane.SwitchCheckFindsTheTestBuild
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/scripts/check-test-switches-test.sh
            ${CMAKE_SOURCE_DIR}/scripts/check-test-switches $<TARGET_FILE:vornak> $<TARGET_FILE:vornak_app>
            $<TARGET_FILE:vornak_ui> $<TARGET_FILE:vornak_screens>)
  set_tests_properties(ReleaseLane.SwitchCheckFindsTheTestBuild PROPERTIES LABELS tools)
endif()
