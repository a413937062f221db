// The first bundle a test loads sets up the plug-in's windowing, which looks its atoms up
// then and keeps what it found for the life of the process: define them before any test
// runs, not only before the editor tests, so the tests also pass run in one process.
#include "BareXServer.h"

#include <gtest/gtest.h>

namespace
{
class BareXServerEnvironment final : public testing::Environment
{
public:
    void SetUp() override { vantor::test::defineWindowManagerAtoms(); }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new BareXServerEnvironment);
} // namespace
