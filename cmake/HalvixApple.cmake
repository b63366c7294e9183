# macOS only: the Info.plist keys and the icon of cmake/HalvixMacBundle.cmake handed to
# the bundles, the hardened runtime a notarised release needs, and where
# `cmake --install` puts the app and the plug-ins.
# The deployment target and the universal option are set in CMakeLists.txt, before
# project(), where they must be.

option (HALVIX_HARDENED_RUNTIME "macOS: sign with the hardened runtime (notarisation requires it). Xcode signs when it builds; with another generator the build signs only when HALVIX_CODESIGN_IDENTITY is set" ON)
set (HALVIX_CODESIGN_IDENTITY "" CACHE STRING
     "macOS, generators other than Xcode: sign the app, the plug-ins and halvix-cli with this identity after each link (e.g. \"Developer ID Application: ...\"); empty leaves JUCE's ad-hoc signature")

# Arguments for juce_add_plugin.
set (HALVIX_APPLE_PLUGIN_OPTIONS
    PLIST_TO_MERGE "${HALVIX_MAC_PLIST}"
    HARDENED_RUNTIME_ENABLED ${HALVIX_HARDENED_RUNTIME})

# Install destinations: the app where the Finder's Applications are, the plug-ins in
# the system-wide plug-in folders every host scans (~/Applications and
# ~/Library/Audio/Plug-Ins for one user only).
set (HALVIX_MACOS_APP_DIR "/Applications" CACHE PATH "macOS: where `cmake --install` puts halvix.app")
set (HALVIX_MACOS_PLUGIN_DIR "/Library/Audio/Plug-Ins" CACHE PATH
     "macOS: the folder whose VST3 and Components folders receive the plug-in bundles")

# The bundles' icon (cmake/HalvixMacBundle.cmake) in each bundle's Resources, where the
# CFBundleIconFile key of HALVIX_MAC_PLIST names it. JUCE's own icon maker is not used: it keeps
# one image per size given, rounded down, so the 96 px logo would become a 64 px icon.
function (halvix_apple_bundle_icons)
    set_source_files_properties ("${HALVIX_ICNS}" PROPERTIES MACOSX_PACKAGE_LOCATION Resources GENERATED TRUE)
    # One target makes the file, the bundles depend on it: Xcode's build system refuses a
    # custom command that several independent targets run.
    foreach (_target halvix_Standalone halvix_VST3 halvix_AU)
        target_sources (${_target} PRIVATE "${HALVIX_ICNS}")
        add_dependencies (${_target} halvix_mac_icon)
    endforeach()
endfunction()

# Signing the release. Under Xcode, JUCE turns the hardened runtime on for its bundles;
# halvix-cli is a plain executable and gets it here. Other generators (Ninja) sign after
# each link when an identity is given: after JUCE's own steps, so the VST3's
# moduleinfo.json, written after JUCE's ad-hoc signature, is covered too.
function (halvix_apple_signing)
    if (HALVIX_HARDENED_RUNTIME)
        set_target_properties (halvix-cli PROPERTIES XCODE_ATTRIBUTE_ENABLE_HARDENED_RUNTIME YES)
    endif()
    if (CMAKE_GENERATOR STREQUAL "Xcode" OR NOT HALVIX_CODESIGN_IDENTITY)
        return()
    endif()
    set (_options --force --timestamp)
    if (HALVIX_HARDENED_RUNTIME)
        list (APPEND _options --options runtime)
    endif()
    foreach (_target halvix_Standalone halvix_VST3 halvix_AU halvix-cli)
        set (_signed "$<TARGET_FILE:${_target}>")
        if (NOT _target STREQUAL "halvix-cli")
            set (_signed "$<TARGET_BUNDLE_DIR:${_target}>")
        endif()
        add_custom_command (TARGET ${_target} POST_BUILD
            COMMAND codesign ${_options} --sign "${HALVIX_CODESIGN_IDENTITY}" "${_signed}"
            VERBATIM)
    endforeach()
endfunction()

function (halvix_apple_install_rules)
    install (TARGETS halvix_Standalone BUNDLE DESTINATION "${HALVIX_MACOS_APP_DIR}")
    # A release may leave the command-line tool out; the app and plug-ins still install.
    install (TARGETS halvix-cli RUNTIME DESTINATION bin OPTIONAL)
    # The bundles are copied whole, signature included.
    foreach (_format VST3 AU)
        set (_folder "${_format}")
        if (_format STREQUAL "AU")
            set (_folder Components)
        endif()
        install (DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:halvix_${_format},JUCE_PLUGIN_ARTEFACT_FILE>>"
                 DESTINATION "${HALVIX_MACOS_PLUGIN_DIR}/${_folder}" USE_SOURCE_PERMISSIONS)
    endforeach()
endfunction()
