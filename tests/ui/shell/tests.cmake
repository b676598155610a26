# The shell's tests need the interface library (theme, controls, QML module).
if(TARGET test_ui_shell)
  target_link_libraries(test_ui_shell PRIVATE vornak_ui)
endif()
