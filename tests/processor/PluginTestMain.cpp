#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ProcessorTestSupport.h"

namespace
{
/** The home folder (HOME, and CFFIXED_USER_HOME for a Mac) points at an empty folder for
    the whole run. A processor made without a test's export location would file its runs
    there instead of in a user's real home, and the test that did it fails. CTest also
    fingerprints the user's real export folders around the run. */
class HomeTrap : public testing::Environment
{
public:
    void SetUp() override { home = std::make_unique<halvix::test::ScopedHomeVariable> (trap.dir()); }

    void TearDown() override
    {
        home.reset();
        EXPECT_FALSE (trap.dir().getChildFile ("halvix_exports").exists())
            << "a processor was made with the user's own export folder instead of the test's";
    }

private:
    halvix::test::ScopedTemporaryHome trap;
    std::unique_ptr<halvix::test::ScopedHomeVariable> home;
};
} // namespace

#if JUCE_MAC
namespace juce
{
void initialiseNSApplication();
} // namespace juce
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new HomeTrap());
#if JUCE_MAC
    // JUCE makes the application object only inside its own app's main(); without one a
    // plain process has no windows, and the window tests would skip for want of a display.
    juce::initialiseNSApplication();
#endif
    // Components, fonts and the message manager need JUCE's GUI side set up.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
