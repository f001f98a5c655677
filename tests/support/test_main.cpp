#include "imaging/host_api.h"
#include "support/environment.h"

#include <gtest/gtest.h>

namespace {

// DevIL is initialised once per process, as the programs do at start-up.
class imaging_environment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(zarn_api.init(), 0); }
    void TearDown() override { zarn_api.shutdown(); }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new imaging_environment);
    zarn::testing::private_user_folders::install();
    return RUN_ALL_TESTS();
}
