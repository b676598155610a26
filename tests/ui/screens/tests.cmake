# The screens' tests need the screens library (rules, QML module) and with it the shell's.
if(TARGET test_ui_screens)
  target_link_libraries(test_ui_screens PRIVATE vornak_screens)
endif()
# The sign-in form runs against the fake backend through the backend tests' account fixture.
if(TARGET test_ui_screens)
  target_link_libraries(test_ui_screens PRIVATE vornak_fake_backend)
  target_include_directories(test_ui_screens PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../backend)
  add_dependencies(test_ui_screens vornak-fake-backend)
endif()
# The support pages' camera row asks the camera library, which the program's folder holds.
if(TARGET test_ui_screens AND TARGET vornak_camera)
  add_dependencies(test_ui_screens vornak_camera)
endif()
if(TARGET test_ui_screens AND TARGET vornak_camera)
  target_compile_definitions(test_ui_screens PRIVATE VORNAK_CAMERA_LIBRARY_BUILT)
endif()
