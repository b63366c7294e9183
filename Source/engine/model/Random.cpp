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
} // namespace

BorrowedDraws::BorrowedDraws()
    : outermost (detail::borrowedRng == nullptr)
{
    if (! outermost)
        return;

    static WordMt19937 copy;
    copyState (globalRng(), copy);
    detail::borrowedRng = &copy;
}

BorrowedDraws::~BorrowedDraws()
{
    if (! outermost)
        return;

    copyState (*detail::borrowedRng, globalRng());
    detail::borrowedRng = nullptr;
}

} // namespace halvix
