// Every test process runs with a scratch HOME and XDG folders of its own, so a test that starts a
// plug-in instance (which writes logs, settings and first-run content) never touches the real
// user's folders. Tests that need their own folders still make a TempHome on top of this one.
#include "tests/support/temp_home.h"

#include <memory>

#include <gtest/gtest.h>

namespace velmorant::test {
namespace {

class ScratchHome : public ::testing::Environment {
public:
    void SetUp() override { home_ = std::make_unique<TempHome>(); }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TempHome> home_;
};

[[maybe_unused]] const auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHome);

} // namespace
} // namespace velmorant::test
