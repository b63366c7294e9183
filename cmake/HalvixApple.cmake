# macOS only: what the bundles' Info.plist adds to JUCE's, the hardened runtime a
# notarised release needs, and where `cmake --install` puts the app and the plug-ins.
# The deployment target and the universal option are set in CMakeLists.txt, before
# project(), where they must be.

option (HALVIX_HARDENED_RUNTIME "macOS: sign with the hardened runtime (notarisation requires it)" ON)

# Desktop, Documents and Downloads are protected folders: macOS asks the user before an
# app's first read there and shows these texts with the question. Every start reads the
# Desktop (the import of an older export folder, ~/Desktop/halvix_exports) and checks
# that the chosen background picture still exists, wherever the user picked it.
set (HALVIX_DESKTOP_USAGE
     "halvix copies the runs of an older halvix_exports folder on your Desktop into the halvix_exports folder in your home folder, and shows a background picture you chose from the Desktop. It only reads the Desktop.")
set (HALVIX_PICTURE_USAGE "halvix shows the background picture you chose from this folder. It only reads that picture.")
set (HALVIX_PLIST_KEYS
     "<key>NSDesktopFolderUsageDescription</key><string>${HALVIX_DESKTOP_USAGE}</string>"
     "<key>NSDocumentsFolderUsageDescription</key><string>${HALVIX_PICTURE_USAGE}</string>"
     "<key>NSDownloadsFolderUsageDescription</key><string>${HALVIX_PICTURE_USAGE}</string>")
string (JOIN "" HALVIX_PLIST_KEYS ${HALVIX_PLIST_KEYS})

# Arguments for juce_add_plugin.
set (HALVIX_APPLE_PLUGIN_OPTIONS
    PLIST_TO_MERGE "<plist><dict>${HALVIX_PLIST_KEYS}</dict></plist>"
    HARDENED_RUNTIME_ENABLED ${HALVIX_HARDENED_RUNTIME})

# Install destinations: the app where the Finder's Applications are, the plug-ins in
# the system-wide plug-in folders every host scans (~/Applications and
# ~/Library/Audio/Plug-Ins for one user only).
set (HALVIX_MACOS_APP_DIR "/Applications" CACHE PATH "macOS: where `cmake --install` puts halvix.app")
set (HALVIX_MACOS_PLUGIN_DIR "/Library/Audio/Plug-Ins" CACHE PATH
     "macOS: the folder whose VST3 and Components folders receive the plug-in bundles")

function (halvix_apple_install_rules)
    install (TARGETS halvix_Standalone BUNDLE DESTINATION "${HALVIX_MACOS_APP_DIR}")
    install (TARGETS halvix-cli RUNTIME DESTINATION bin)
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
