# The Windows program, when the top-level CMakeLists.txt is configured for Windows with the Qt
# toolchain of the Windows SDK (<sdk>/lib/cmake/Qt6/qt.toolchain.cmake, made by
# scripts/windows-toolchain; scripts/test.d/windows-app does all of it): the application code with
# its Win32 parts, the Win32 runner hosting the Qt engine, the program's resources, and the folder
# laid out as the installer ships it (target vornak_deploy: <build>/Vornak/).

# Programs that run during the build come from a Linux build of this tree: its bin folder.
set(VORNAK_HOST_BIN "" CACHE PATH "bin folder of a Linux build of this tree (tools run during the build)")
if(NOT EXISTS "${VORNAK_HOST_BIN}/vornak-geo-pack-build")
  message(FATAL_ERROR "VORNAK_HOST_BIN must name the bin folder of a Linux build with vornak-geo-pack-build")
endif()
add_executable(vornak-geo-pack-build IMPORTED)
set_target_properties(vornak-geo-pack-build PROPERTIES IMPORTED_LOCATION "${VORNAK_HOST_BIN}/vornak-geo-pack-build")

enable_language(RC)
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
add_subdirectory(app)

# The libraries' own symbols are exported whole, as on Linux: the generated QML registration marks
# one function for export, which would otherwise turn the linker's export of everything off.
foreach(_lib vornak_app vornak_ui vornak_screens)
  target_link_options(${_lib} PRIVATE "-Wl,--export-all-symbols")
endforeach()
target_link_libraries(vornak_app PUBLIC user32 gdi32 shell32 ole32 oleaut32 uuid advapi32 dwmapi shcore version
  crypt32 iphlpapi ws2_32 bcrypt)

# The runner: its Win32 code (Qt-free), the Qt engine, and the resources.
file(GLOB VORNAK_RUNNER_WIN32 CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runner/win32/*.cpp)
file(GLOB VORNAK_RUNNER_QT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runner/qt/*.cpp ${CMAKE_SOURCE_DIR}/runner/qt/*.h)
set(VORNAK_RES_DIR ${CMAKE_SOURCE_DIR}/runner/win32/resources)
configure_file(${VORNAK_RES_DIR}/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
add_executable(Vornak WIN32 ${VORNAK_RUNNER_WIN32} ${VORNAK_RUNNER_QT} ${VORNAK_RES_DIR}/Vornak.rc)
target_include_directories(Vornak PRIVATE ${CMAKE_SOURCE_DIR}/runner ${CMAKE_BINARY_DIR}/generated ${VORNAK_RES_DIR})
set_source_files_properties(${VORNAK_RES_DIR}/Vornak.rc PROPERTIES OBJECT_DEPENDS
  "${VORNAK_RES_DIR}/app_icon.ico;${VORNAK_RES_DIR}/Vornak.exe.manifest;${CMAKE_BINARY_DIR}/generated/Version.h")
target_link_libraries(Vornak PRIVATE vornak_entry_ui Qt6::Widgets)
vornak_warnings(Vornak)

# The folder the installer ships: the program, the DLLs it loads and no others, the Qt plugins and
# QML modules it uses, qt.conf, the engine's "data" folder and the helper core's "bin" folder.
set(VORNAK_DEPLOY_DIR ${CMAKE_BINARY_DIR}/Vornak)
get_filename_component(VORNAK_SDK ${Qt6_DIR}/../../.. ABSOLUTE)
add_custom_target(vornak_deploy ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VORNAK_DEPLOY_DIR}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-deploy --program $<TARGET_FILE:Vornak> --sdk ${VORNAK_SDK}
    --qml-sources ${CMAKE_SOURCE_DIR}/app --libraries $<TARGET_FILE_DIR:vornak_app> --out ${VORNAK_DEPLOY_DIR}
  DEPENDS Vornak vornak_app vornak_ui vornak_screens
  COMMENT "The program's folder as the installer ships it: ${VORNAK_DEPLOY_DIR}"
  VERBATIM)

# The lane's helper that trusts the fake backend's CA in its Wine prefix (not shipped).
add_executable(vornak-lane-trust-root ${CMAKE_SOURCE_DIR}/tests/runner/win32/programs/trust_root.cpp)
target_link_libraries(vornak-lane-trust-root PRIVATE crypt32 shell32)
# It runs from the build folder, where no compiler runtime DLLs stand beside it.
target_link_options(vornak-lane-trust-root PRIVATE -static -static-libgcc -static-libstdc++)
