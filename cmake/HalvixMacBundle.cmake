# What the Mac bundles (app, VST3, AU) carry beyond JUCE's defaults: the keys merged into
# their Info.plist and the icon. Set up on every platform, so that Linux checks them
# (tests: mac_bundle_icon_and_plist); cmake/HalvixApple.cmake hands them to the bundles.
#
#   HALVIX_MAC_PLIST       the document juce_add_plugin merges into each Info.plist
#   HALVIX_ICNS            the icon file, made at build time from assets/cat.png
#   HALVIX_ICNS_NAME       its name inside each bundle's Resources
#   HALVIX_ICNS_BUILDABLE  whether this machine can make it (a resizer and Python)

# Desktop, Documents and Downloads are protected folders: macOS asks the user before an
# app's first read there and shows these texts with the question. Every start reads the
# Desktop (the import of an older export folder, ~/Desktop/halvix_exports) and checks
# that the chosen background picture still exists, wherever the user picked it.
set (HALVIX_DESKTOP_USAGE
     "halvix copies the runs of an older halvix_exports folder on your Desktop into the halvix_exports folder in your home folder, and shows a background picture you chose from the Desktop. It only reads the Desktop.")
set (HALVIX_PICTURE_USAGE "halvix shows the background picture you chose from this folder. It only reads that picture.")

set (HALVIX_ICNS_NAME "halvix.icns")
set (HALVIX_ICNS "${CMAKE_BINARY_DIR}/mac_bundle/${HALVIX_ICNS_NAME}")

set (_keys
     "<key>CFBundleIconFile</key><string>${HALVIX_ICNS_NAME}</string>"
     "<key>NSDesktopFolderUsageDescription</key><string>${HALVIX_DESKTOP_USAGE}</string>"
     "<key>NSDocumentsFolderUsageDescription</key><string>${HALVIX_PICTURE_USAGE}</string>"
     "<key>NSDownloadsFolderUsageDescription</key><string>${HALVIX_PICTURE_USAGE}</string>")
string (JOIN "" _keys ${_keys})
# JUCE keeps the keys given here and adds its own only where a key is missing; a document
# it cannot parse is dropped whole, with no error.
set (HALVIX_MAC_PLIST "<plist><dict>${_keys}</dict></plist>")
file (WRITE "${CMAKE_BINARY_DIR}/mac_bundle/Info-merged-keys.plist" "${HALVIX_MAC_PLIST}\n")

# The icon: every size macOS asks for, drawn from the 96 px logo by ImageMagick (Linux, or
# Homebrew's on a Mac) or the Mac's own sips.
# (Its own look-up of Python: the tests choose theirs, with mido, in tests/CMakeLists.txt.)
find_program (HALVIX_ICON_PYTHON NAMES python3)
find_program (HALVIX_ICON_RESIZER NAMES magick convert sips)
set (HALVIX_ICNS_BUILDABLE OFF)
if (HALVIX_ICON_PYTHON AND HALVIX_ICON_RESIZER)
    set (HALVIX_ICNS_BUILDABLE ON)
    add_custom_command (OUTPUT "${HALVIX_ICNS}"
        COMMAND "${HALVIX_ICON_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/make_icns.py"
                "${HALVIX_ICON_RESIZER}" "${CMAKE_SOURCE_DIR}/assets/cat.png" "${HALVIX_ICNS}"
        DEPENDS "${CMAKE_SOURCE_DIR}/assets/cat.png" "${CMAKE_CURRENT_LIST_DIR}/make_icns.py"
        COMMENT "Making the macOS icon ${HALVIX_ICNS_NAME}"
        VERBATIM)
    # Part of every build: the Linux tests check it, the Mac bundles carry it.
    add_custom_target (halvix_mac_icon ALL DEPENDS "${HALVIX_ICNS}")
elseif (APPLE)
    message (FATAL_ERROR "The app's icon needs Python 3 and sips (part of macOS) or ImageMagick")
endif()
