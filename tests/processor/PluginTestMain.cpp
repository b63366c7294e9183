#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ProcessorTestSupport.h"

namespace
{
/** HOME points at an empty folder for the whole run. A processor made without a test's
    export location would file its runs there instead of in a user's real home, and the
    test that did it fails. */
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

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new HomeTrap());
    // Components, fonts and the message manager need JUCE's GUI side set up.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
