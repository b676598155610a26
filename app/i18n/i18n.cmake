# The text catalogues are generated from the data files at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB VORNAK_I18N_DATA CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/i18n/data/*.json)
set(VORNAK_I18N_GENERATOR ${CMAKE_CURRENT_SOURCE_DIR}/i18n/gen/generate_catalogues.py)
set(_i18n_out ${CMAKE_CURRENT_BINARY_DIR}/i18n/generated)
set(VORNAK_I18N_GENERATED
  ${_i18n_out}/MessageTables.h ${_i18n_out}/MessageTables.cpp
  ${_i18n_out}/UiStringsAccessors.inc ${_i18n_out}/UiStringsAccessors.cpp
  ${_i18n_out}/AppLocalizationsAccessors.inc ${_i18n_out}/AppLocalizationsAccessors.cpp
  ${_i18n_out}/TextCatalogObject.h ${_i18n_out}/TextCatalogObject.cpp)
add_custom_command(OUTPUT ${VORNAK_I18N_GENERATED}
  COMMAND Python3::Interpreter ${VORNAK_I18N_GENERATOR} ${CMAKE_CURRENT_SOURCE_DIR}/i18n/data ${_i18n_out}
  DEPENDS ${VORNAK_I18N_DATA} ${VORNAK_I18N_GENERATOR}
  COMMENT "Generating the text catalogues"
  VERBATIM)
target_sources(vornak_app PRIVATE ${VORNAK_I18N_GENERATED})
