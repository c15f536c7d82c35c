/*
 * Checks lists of input records against expected values and reports mismatches as test failures,
 * printing the whole list when its length is wrong.
 */
#include "standin/input_records.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Two records come out as "[30,128,5,1] [30,0,6,2] ", and an empty list as an empty string.
std::string Shown(const InputRecords& records) {
    std::ostringstream text;
    for (const auto& record : records) {
        text << "[";
        for (std::size_t i = 0; i < record.size(); ++i) text << (i ? "," : "") << record[i];
        text << "] ";
    }
    return text.str();
}

} // namespace

void ExpectRealRecords(const InputRecords& records,
                       const std::vector<std::pair<long long, long long>>& expected) {
    // A failed ASSERT leaves only this function, so the calling test goes on; leaving here keeps
    // expected[i] in range.
    ASSERT_EQ(records.size(), expected.size()) << Shown(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Guards the indexing up to [3] below; the previous record passed this check in its own
        // turn.
        ASSERT_EQ(records[i].size(), 4u);
        EXPECT_EQ(records[i][0], expected[i].first) << "record " << i;
        EXPECT_EQ(records[i][1], expected[i].second) << "record " << i;
        EXPECT_NE(records[i][2], 0) << "record " << i << " has no time stamp";
        if (i > 0) {
            EXPECT_GE(records[i][3], records[i - 1][3]) << "record " << i << "'s sequence";
        }
    }
}

void ExpectBlankRecords(const InputRecords& records, std::size_t count) {
    ASSERT_EQ(records.size(), count) << Shown(records);
    // Whole records are compared, so one without exactly four fields fails too.
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i], (std::vector<long long>{0, 0, 0, 0})) << "record " << i;
}
