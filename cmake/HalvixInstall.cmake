# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package). Paths are relative to the prefix: /usr/local by default,
# /usr inside the package.

# `install` and CPack take what is already built instead of building every target
# (tests and benchmarks included) first; scripts/package builds what it ships.
set (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Where bash-completion looks when halvix-cli is first completed (under another prefix
# than bash-completion's own, source the file from ~/.bashrc).
install (FILES packaging/halvix-cli.bash-completion DESTINATION share/bash-completion/completions RENAME halvix-cli)

# macOS has its own places for the app and the plug-in bundles (cmake/HalvixApple.cmake).
if (APPLE)
    halvix_apple_install_rules()
    return()
endif()

install (TARGETS halvix_Standalone halvix-cli RUNTIME DESTINATION bin)

if (NOT (UNIX AND NOT APPLE))
    return()
endif()

#==============================================================================
# Plug-in bundles, where Linux DAWs look for them, copied whole: JUCE writes more
# than the shared object into them (the LV2 Turtle files among others). Hosts load
# the shared objects, never run them: no execute bit. Under a system prefix that is
# <prefix>/lib/vst3 and lib/lv2. One user's prefix, ~/.local, has no such folder any
# host searches: there the bundles go to the user's own, ~/.vst3 and ~/.lv2. Decided
# when installing, since `cmake --install --prefix` names the prefix only then.
install (CODE [[
    set (HALVIX_VST3_DIR "${CMAKE_INSTALL_PREFIX}/lib/vst3")
    set (HALVIX_LV2_DIR "${CMAKE_INSTALL_PREFIX}/lib/lv2")
    if ("$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "")
        get_filename_component (_prefix "${CMAKE_INSTALL_PREFIX}" REALPATH)
        get_filename_component (_user_prefix "$ENV{HOME}/.local" REALPATH)
        if (_prefix STREQUAL _user_prefix)
            set (HALVIX_VST3_DIR "$ENV{HOME}/.vst3")
            set (HALVIX_LV2_DIR "$ENV{HOME}/.lv2")
        endif()
    endif()
]])
foreach (_format VST3 LV2)
    install (CODE "file (INSTALL DESTINATION \"\${HALVIX_${_format}_DIR}\" TYPE DIRECTORY FILES
                   \"$<GENEX_EVAL:$<TARGET_PROPERTY:halvix_${_format},JUCE_PLUGIN_ARTEFACT_FILE>>\")")
endforeach()

# When asked to strip, strip as Debian's own packages are: install (TARGETS) leaves
# the compiler's notes in the executables, and the bundles come in as plain files.
install (CODE "set (HALVIX_STRIP \"${CMAKE_STRIP}\")")
install (CODE [[
    if (CMAKE_INSTALL_DO_STRIP)
        set (_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        file (GLOB_RECURSE _objects "$ENV{DESTDIR}${HALVIX_VST3_DIR}/halvix.vst3/*.so" "$ENV{DESTDIR}${HALVIX_LV2_DIR}/halvix.lv2/*.so")
        foreach (_file "${_root}/bin/halvix" "${_root}/bin/halvix-cli" ${_objects})
            set (_extra "")
            if (_file MATCHES "[.]so$")
                set (_extra --strip-unneeded)
            endif()
            execute_process (COMMAND "${HALVIX_STRIP}" ${_extra} --remove-section=.comment --remove-section=.note "${_file}"
                             RESULT_VARIABLE _failed)
            if (_failed)
                message (FATAL_ERROR "strip failed on ${_file}")
            endif()
        endforeach()
    endif()
]])

#==============================================================================
# Desktop integration: menu entry, icons drawn from the logo, manual pages,
# README, changelog and copyright.
set (HALVIX_PACKAGE_MAINTAINER "halvix developers <dev@halvix.app>"
     CACHE STRING "Maintainer named in the Debian package")
set (HALVIX_ICON_SIZES 48 64 128 256)
set (_gen "${CMAKE_BINARY_DIR}/packaging")
configure_file (packaging/halvix.1.in "${_gen}/halvix.1" @ONLY)
configure_file (packaging/halvix-cli.1.in "${_gen}/halvix-cli.1" @ONLY)
configure_file (packaging/changelog "${_gen}/changelog" COPYONLY)

set (_generated "")
find_program (HALVIX_MAGICK convert)
if (HALVIX_MAGICK)
    foreach (_size IN LISTS HALVIX_ICON_SIZES)
        set (_icon "${_gen}/icons/${_size}/halvix.png")
        # No time chunks, so the same logo always gives the same file.
        add_custom_command (OUTPUT "${_icon}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${_gen}/icons/${_size}"
            COMMAND "${HALVIX_MAGICK}" "${CMAKE_SOURCE_DIR}/assets/cat.png"
                    -filter Lanczos -resize ${_size}x${_size} -strip
                    -define png:exclude-chunks=date,time "${_icon}"
            DEPENDS "${CMAKE_SOURCE_DIR}/assets/cat.png"
            VERBATIM)
        list (APPEND _generated "${_icon}")
        install (FILES "${_icon}" DESTINATION "share/icons/hicolor/${_size}x${_size}/apps")
    endforeach()
else()
    message (WARNING "ImageMagick's convert not found: the install has no menu icons")
endif()

# Debian wants manual pages and the changelog compressed, without a time stamp.
foreach (_doc halvix.1 halvix-cli.1 changelog)
    set (_destination share/man/man1)
    if (_doc STREQUAL "changelog")
        set (_destination share/doc/halvix)
    endif()
    add_custom_command (OUTPUT "${_gen}/${_doc}.gz"
        COMMAND gzip -9nc "${_gen}/${_doc}" > "${_gen}/${_doc}.gz"
        DEPENDS "${_gen}/${_doc}")
    list (APPEND _generated "${_gen}/${_doc}.gz")
    install (FILES "${_gen}/${_doc}.gz" DESTINATION "${_destination}")
endforeach()

add_custom_target (halvix_install_files ALL DEPENDS ${_generated})

install (FILES packaging/halvix.desktop DESTINATION share/applications)
install (FILES README.md packaging/copyright DESTINATION share/doc/halvix)

#==============================================================================
# The Debian package.
set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME halvix)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_PACKAGE_CONTACT "${HALVIX_PACKAGE_MAINTAINER}")
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALVIX_PACKAGE_MAINTAINER}")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries the binaries link come from dpkg-shlibdeps; JUCE opens the X11 ones
# itself at run time, where dpkg-shlibdeps cannot see them.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
# The editor's typefaces; without them it falls back to the system's.
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-inter, fonts-jetbrains-mono")
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION [[chord-progression generator for music producers
Pick a key (any of the 24 major and minor keys, or a random one), a tempo
and one of four engines (Zentri, Orvell, Brisko, Tandu); halvix generates
three ranked four-bar chord progressions as Standard MIDI Files, shown as
cards that drag straight into a sequencer. Every run is kept in
~/halvix_exports.

This package contains the stand-alone application, the command-line tool
halvix-cli, and the plug-in in VST3 and LV2 formats for DAWs. The plug-in
makes no sound of its own: it has one silent stereo output and no MIDI
ports.]])
include (CPack)
