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

    // JUCE adds the file type to its drag state's list of offered types on every drag and
    // never empties it; the state lives as long as the window. Each drag from here offers one
    // file, as one type, so the list is put back to that one entry as soon as JUCE has
    // written it, before any receiver reads it.
    void offerUriListOnly (::Window window)
    {
        auto* xws = juce::XWindowSystem::getInstance();
        auto* display = xws->getDisplay();
        const unsigned long types[] = { juce::XWindowSystemUtilities::Atoms::getCreating (display, "text/uri-list") };

        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xChangeProperty (display, window, xws->getAtoms().XdndTypeList, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (types), 1);
    }

    // The same list's first three entries go into every XdndEnter a drag sends, so a window
    // that has dragged three times would announce the type three times there too. JUCE sends
    // its X11 events through a table of libX11 functions; the entry for sending is wrapped
    // once, and an XdndEnter leaves with each type named once.
    juce::X11Symbols::XSendEvent sendEventUnwrapped = nullptr;
    Atom xdndEnterAtom = None;

    Status sendEventNamingEachTypeOnce (::Display* display, ::Window window, Bool propagate, long mask, XEvent* event)
    {
        if (event != nullptr && event->type == ClientMessage && event->xclient.message_type == xdndEnterAtom && event->xclient.format == 32)
        {
            // Types are in slots 2-4; an empty slot is None. The "more types" bit (bit 0 of
            // slot 1) is left as sent.
            auto& slots = event->xclient.data.l;
            int kept = 2;

            for (int i = 2; i < 5; ++i)
            {
                bool seen = slots[i] == None;
                for (int j = 2; j < kept && ! seen; ++j)
                    seen = slots[j] == slots[i];

                if (! seen)
                    slots[kept++] = slots[i];
            }

            for (int i = kept; i < 5; ++i)
                slots[i] = None;
        }

        return sendEventUnwrapped (display, window, propagate, mask, event);
    }

    void announceEachTypeOnce()
    {
        auto* symbols = juce::X11Symbols::getInstance();

        if (sendEventUnwrapped != nullptr)
            return;

        xdndEnterAtom = juce::XWindowSystem::getInstance()->getAtoms().XdndEnter;
        sendEventUnwrapped = symbols->xSendEvent;
        symbols->xSendEvent = sendEventNamingEachTypeOnce;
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
    announceEachTypeOnce();

    // An already encoded URI passes through JUCE unchanged; a bare path would not be escaped.
    if (juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (fileUriForPath (path)), false, nullptr, nullptr))
    {
        offerUriListOnly (window);
        return true;
    }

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
