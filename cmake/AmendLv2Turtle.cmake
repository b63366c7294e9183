# Mends the Turtle that JUCE's LV2 helper writes into the bundle, so that Debian's
# lv2_validate finds nothing to complain about. Run after the helper, on every link:
#   cmake -DBUNDLE=<path to halvix.lv2> -DPLUGIN_URI=<uri> -P AmendLv2Turtle.cmake
# Only descriptions change: the URI, the ports, the preset and every identifier a saved
# session refers to stay as JUCE wrote them. Each edit is a literal replacement of text
# the helper writes; if the helper's output changes and a text is no longer there, the
# edit is skipped with a warning and the metadata test says what is left. Safe to repeat.
cmake_minimum_required (VERSION 3.22)

if (NOT BUNDLE OR NOT PLUGIN_URI)
    message (FATAL_ERROR "AmendLv2Turtle.cmake needs -DBUNDLE=... and -DPLUGIN_URI=...")
endif()

# amend (<file> <what it fixes> <text JUCE writes> <replacement>)
function (amend file why from to)
    set (path "${BUNDLE}/${file}")
    file (READ "${path}" text)
    string (FIND "${text}" "${to}" mended)
    # An edit that only adds to the text is done once.
    string (FIND "${to}" "${from}" adds)
    if (NOT adds EQUAL -1 AND NOT mended EQUAL -1)
        return()
    endif()
    string (FIND "${text}" "${from}" at)
    if (at EQUAL -1)
        if (NOT to STREQUAL "" AND mended EQUAL -1)
            message (WARNING "${file}: not amended (${why}): the text to replace is not there")
        endif()
        return()
    endif()
    string (REPLACE "${from}" "${to}" text "${text}")
    file (WRITE "${path}" "${text}")
endfunction()

# The maintainer and release are properties of a doap:Project.
amend (dsp.ttl "plug-in not typed as a project"
    "<${PLUGIN_URI}>\n\tui:ui <${PLUGIN_URI}:UI> ;\n\ta lv2:Plugin ;\n"
    "<${PLUGIN_URI}>\n\tui:ui <${PLUGIN_URI}:UI> ;\n\ta lv2:Plugin , doap:Project ;\n")

# With no company website or mail address JUCE writes empty links, which resolve to
# dsp.ttl itself; a maintainer without them is simply a name.
amend (dsp.ttl "empty homepage" "\t\tfoaf:homepage <> ;\n" "")
amend (dsp.ttl "empty mailbox" "\t\tfoaf:mbox <> ;\n" "")

# ui:noUserResize is a feature, not extension data (the UI still answers for it in code);
# opts:interface is extension data, already listed as such, not a feature.
amend (ui.ttl "noUserResize listed as extension data"
    "\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\tui:resize ;\n")
amend (ui.ttl "options interface listed as a feature"
    "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n")

# The preset stores the program number under a property of the plug-in's own that
# nothing describes; describe it next to the preset.
amend (manifest.ttl "program property undescribed"
    "\tstate:state [ <${PLUGIN_URI}:Program> \"0\"^^xsd:int ; ] .\n"
    "\tstate:state [ <${PLUGIN_URI}:Program> \"0\"^^xsd:int ; ] .\n\n<${PLUGIN_URI}:Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label \"Program\" ;\n\trdfs:comment \"Index of the plug-in's program to restore.\" ;\n\trdfs:range xsd:int .\n")
