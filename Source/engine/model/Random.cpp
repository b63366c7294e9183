#include "model/Random.h"

#include <cassert>
#include <locale>
#include <sstream>

namespace halvix
{

namespace
{
    // Engines of the same parameters read each other's text form, whatever their word type.
    template <typename From, typename To>
    void copyState (const From& from, To& to)
    {
        std::stringstream text;
        text.imbue (std::locale::classic()); // no digit grouping, whatever the global locale
        text << from;
        text >> to;
        assert (! text.fail());
    }

    struct Borrowing
    {
        WordMt19937 copy;
        // The state the last borrow handed back. Back-to-back runs find the shared generator
        // just so, and the copy then already holds its state: half the hand-over saved.
        std::mt19937 handedBack;
        bool copyHoldsHandedBack = false;
    };

    Borrowing& borrowing()
    {
        static Borrowing b;
        return b;
    }
} // namespace

BorrowedDraws::BorrowedDraws()
    : outermost (detail::borrowedRng == nullptr)
{
    if (! outermost)
        return;

    auto& b = borrowing();
    if (! (b.copyHoldsHandedBack && globalRng() == b.handedBack))
        copyState (globalRng(), b.copy);
    detail::borrowedRng = &b.copy;
}

BorrowedDraws::~BorrowedDraws()
{
    if (! outermost)
        return;

    auto& b = borrowing();
    copyState (b.copy, globalRng());
    b.handedBack = globalRng();
    b.copyHoldsHandedBack = true;
    detail::borrowedRng = nullptr;
}

} // namespace halvix
