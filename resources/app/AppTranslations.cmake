# The product's translation catalogue: one .ts source per interface language
# (translations/velmora_for_ae_<code>.ts), compiled to .qm by lrelease at
# build time and compiled in as the resource tree "VelmoraVideo_qm" under
# ":/translate/Translations/". The sources are kept up to date with
# scripts/update-app-translations.sh (lupdate).
#
# velmora_app_translation_tree(<out_var>) appends the tree's C++ sources to
# <out_var>; their directory is returned in VELMORA_APP_TRANSLATIONS_GEN.

set(VELMORA_APP_LANGUAGES de en es fr it jp pt ru)
set(VELMORA_APP_TS_DIR ${CMAKE_CURRENT_LIST_DIR}/translations)

function(velmora_app_translation_tree out_var)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/app_translations)
  file(MAKE_DIRECTORY ${gen})

  set(ts_files)
  foreach(code IN LISTS VELMORA_APP_LANGUAGES)
    list(APPEND ts_files ${VELMORA_APP_TS_DIR}/velmora_for_ae_${code}.ts)
  endforeach()
  set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION ${gen})
  qt5_add_translation(qm_files ${ts_files})

  set(entries "")
  foreach(code IN LISTS VELMORA_APP_LANGUAGES)
    string(APPEND entries
      "    <file alias=\"velmora_for_ae_${code}.qm\">${gen}/velmora_for_ae_${code}.qm</file>\n")
  endforeach()
  set(qrc ${gen}/VelmoraVideo_qm.qrc)
  file(CONFIGURE OUTPUT ${qrc} CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/translate/Translations\">
${entries}  </qresource>
</RCC>
")

  # The tree registers itself at start-up and counts further registrations
  # (see the registration template of the UI library's trees).
  set(TREE VelmoraVideo_qm)
  set(data_cpp ${gen}/qrc_${TREE}Data.cpp)
  add_custom_command(
    OUTPUT ${data_cpp}
    COMMAND Qt5::rcc --name ${TREE}Data --format-version 2 -o ${data_cpp} ${qrc}
    DEPENDS ${qrc} ${qm_files}
    COMMENT "Compiling the product's translation tree")
  set_source_files_properties(${data_cpp} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  configure_file(${PROJECT_SOURCE_DIR}/resources/ui/ResourceTree.cpp.in ${gen}/${TREE}Tree.cpp @ONLY)

  set(${out_var} ${${out_var}} ${data_cpp} ${gen}/${TREE}Tree.cpp PARENT_SCOPE)
  set(VELMORA_APP_TRANSLATIONS_GEN ${gen} PARENT_SCOPE)
endfunction()
