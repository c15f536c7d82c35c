#include "hooking/hook_engine.h"

#include <gtest/gtest.h>

namespace {

TEST(HookTransaction, SecondBeginIsRefused) {
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(BeginHookTransaction(), ERROR_INVALID_OPERATION);
    EXPECT_EQ(CommitHookTransaction(), NO_ERROR);
}

} // namespace
