# The desktop tests run the stand-in helper core and call the stand-in core library.
if(TARGET test_desktop AND TARGET vornak_standin_core)
  add_dependencies(test_desktop vornak_standin_core libxray_standin)
endif()
# The machine folder's logic is plain C++ and tested here as well as in the Windows lane.
if(TARGET test_desktop)
  target_sources(test_desktop PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/desktop/win32/MachineFolderLogicTest.cpp)
endif()
