# Build rules shared by the two host plug-ins.

# velmora_plugin_module(<target> MAP <version script>)
# Makes <target> a self-contained plug-in module: only the symbols the version
# script names are exported; the module's own calls bind to its own copies of
# everything it carries (its C++ runtime included), whatever else the host
# has loaded; no unique symbols, so that a host can unload it completely.
function(velmora_plugin_module target)
  cmake_parse_arguments(ARG "" "MAP" "" ${ARGN})
  velmora_target_defaults(${target})
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${ARG_MAP})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${ARG_MAP}
    -Wl,-Bsymbolic
    -Wl,--exclude-libs,ALL
    -Wl,--no-undefined
    -Wl,--as-needed
    -static-libstdc++
    -static-libgcc)
endfunction()

# velmora_bundle_child(<target> <bundle folder>)
# Places the filter application into <bundle folder> at build time, where the
# link's child lookup finds it (Contents/Resources/VelmoraVideoMain.app/...),
# refreshed whenever the application is rebuilt, and makes <target> depend on
# it.
function(velmora_bundle_child target bundle)
  set(app ${bundle}/Contents/Resources/VelmoraVideoMain.app)
  set(dest ${app}/Contents/Linux-x86-64/VelmoraVideoMain)
  velmora_bundle_info_plist(${app}/Contents/Info.plist EXECUTABLE VelmoraVideoMain)
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${app}/Contents/Linux-x86-64
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:VelmoraVideoMain> ${dest}
    DEPENDS VelmoraVideoMain $<TARGET_FILE:VelmoraVideoMain>
    COMMENT "Placing VelmoraVideoMain into ${bundle}"
    VERBATIM)
  add_custom_target(${target}_child DEPENDS ${dest})
  add_dependencies(${target} ${target}_child)
endfunction()
