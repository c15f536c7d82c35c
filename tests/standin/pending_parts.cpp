/*
 * Runs a group of gtest checks either directly, so that their failures count, or with the failures
 * captured, so that their presence can be turned into the verdict.
 */
#include "standin/pending_parts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <iostream>

void CheckPart(const char* part, bool built, bool shown, const std::function<void()>& checks) {
    if (built) {
        checks();
        return;
    }
    if (shown) {
        ADD_FAILURE() << "the module now has " << part
                      << ": switch it on in tests/standin/pending_parts.h so that its checks count";
        return;
    }
    // The inner scope matters: the interceptor takes failures only while it lives, so the
    // ADD_FAILURE after the block reaches the real test result.
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        checks();
    }
    if (failures.size() == 0) {
        ADD_FAILURE() << "the checks of " << part
                      << " pass although the module does not have it: they cannot "
                      << "see it missing";
        return;
    }
    std::cout << "[ PENDING  ] " << part << " is not built yet: " << failures.size()
              << " of its checks fail, as they must; first: " << failures.GetTestPartResult(0).summary()
              << std::endl;
}
