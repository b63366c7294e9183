#include "model/Random.h"

#include <juce_core/juce_core.h>

#include <locale>
#include <new>
#include <sstream>
#include <type_traits>

namespace halvix
{

namespace
{
    constexpr bool kCopies = ! std::is_same_v<BulkRng, std::mt19937>;

    /** Engines of the same parameters read each other's text form, whatever their word
        type. The target changes only when the whole state was read. */
    template <typename From, typename To>
    bool copyState (const From& from, To& to)
    {
        std::stringstream text;
        text.imbue (std::locale::classic()); // no digit grouping, whatever the global locale
        text << from;
        To read;
        text >> read;
        if (text.fail())
            return false;
        to = read;
        return true;
    }

    // Templates on the shared generator's type, so that only what this standard library
    // needs is compiled.
    template <typename Shared>
    struct Borrowing
    {
        BulkRng copy;
        // The state the last borrow handed back. Back-to-back runs find the shared generator
        // just so, and the copy then already holds its state: half the hand-over saved.
        Shared handedBack;
        bool copyHoldsHandedBack = false;

        static Borrowing& instance()
        {
            static Borrowing b;
            return b;
        }
    };

    template <typename Shared>
    BulkRng& borrowedFrom (Shared& shared)
    {
        if constexpr (kCopies)
        {
            auto& b = Borrowing<Shared>::instance();
            if (b.copyHoldsHandedBack && shared == b.handedBack)
                return b.copy;

            b.copyHoldsHandedBack = false;
            // The text form is some seven kilobytes: it fails only when memory runs out.
            if (! copyState (shared, b.copy))
                throw std::bad_alloc();
            return b.copy;
        }
        else
        {
            return shared;
        }
    }

    template <typename Shared>
    void handBack (Shared& shared) noexcept
    {
        if constexpr (kCopies)
        {
            auto& b = Borrowing<Shared>::instance();
            try
            {
                if (copyState (b.copy, shared))
                {
                    b.handedBack = shared;
                    b.copyHoldsHandedBack = true;
                    return;
                }
            }
            catch (...)
            {
            }
            // Out of memory: the shared generator stays as the run found it.
            jassertfalse;
        }
        else
        {
            juce::ignoreUnused (shared);
        }
    }
} // namespace

BorrowedDraws::BorrowedDraws()
    : outermost (detail::borrowedRng == nullptr)
{
    if (outermost)
        detail::borrowedRng = &borrowedFrom (globalRng());
}

BorrowedDraws::~BorrowedDraws()
{
    if (! outermost)
        return;

    handBack (globalRng());
    detail::borrowedRng = nullptr;
}

} // namespace halvix
