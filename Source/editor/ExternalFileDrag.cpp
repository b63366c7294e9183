// On Linux, the X11 declarations JUCE uses itself: this file talks to JUCE's own display
// connection through the libX11 that JUCE has loaded. Other systems ignore the switch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ExternalFileDrag.h"

namespace halvix
{

namespace
{
    // Unreserved characters of a URI, and the path separator, stay as they are.
    bool keepsItsByte (unsigned char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    }
} // namespace

juce::String fileUriForPath (const juce::String& path)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    juce::String uri ("file://");

    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);

        if (keepsItsByte (c))
        {
            uri << static_cast<char> (c);
        }
        else
        {
            const char escaped[] = { '%', kHexDigits[c >> 4], kHexDigits[c & 15], 0 };
            uri << escaped;
        }
    }

    return uri;
}

#if JUCE_LINUX || JUCE_BSD

namespace
{
    // JUCE lists Move before Copy among a window's drag actions, and receivers that take the
    // first one (Qt's) answer Move, which JUCE's drag source counts as a refusal. The file is
    // only ever copied, so that is the one action the window offers.
    void offerCopyOnly (::Window window)
    {
        auto* xws = juce::XWindowSystem::getInstance();
        auto* display = xws->getDisplay();
        const auto& atoms = xws->getAtoms();
        const unsigned long actions[] = { atoms.XdndActionCopy };

        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xChangeProperty (display, window, atoms.XdndActionList, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (actions), 1);
    }

    // JUCE keeps a drag alive until the receiver reports the drop finished; one that never
    // does would leave the last file on offer for the next gesture. Giving up the drag
    // selection makes JUCE end that drag, and nobody can fetch the old file any more.
    void endStaleDrag (::Window window)
    {
        auto* xws = juce::XWindowSystem::getInstance();
        auto* display = xws->getDisplay();
        auto* x11 = juce::X11Symbols::getInstance();
        const auto selection = xws->getAtoms().XdndSelection;

        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (x11->xGetSelectionOwner (display, selection) == window)
        {
            x11->xSetSelectionOwner (display, selection, None, CurrentTime);
            x11->xFlush (display);
        }
    }
} // namespace

bool startExternalFileDrag (juce::Component& source, const juce::String& path)
{
    auto* peer = source.getPeer();

    if (peer == nullptr)
        return false;

    const auto window = (::Window) peer->getNativeHandle();
    offerCopyOnly (window);

    // An already encoded URI passes through JUCE unchanged; a bare path would not be escaped.
    if (juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (fileUriForPath (path)), false, nullptr, nullptr))
        return true;

    endStaleDrag (window);
    return false;
}

#else

bool startExternalFileDrag (juce::Component&, const juce::String& path)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (path), false, nullptr, nullptr);
}

#endif

} // namespace halvix
