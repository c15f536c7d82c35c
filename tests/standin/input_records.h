#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// DirectInput records as the stand-in reports them: offset, data, time stamp, sequence.
using InputRecords = std::vector<std::vector<long long>>;

// The records are the given (offset, data) pairs, in order, as the device made them: with
// time stamps, and sequence numbers that never go back (records of one event share one).
void ExpectRealRecords(const InputRecords& records,
                       const std::vector<std::pair<long long, long long>>& expected);

// There are `count` records and every field of each is zero.
void ExpectBlankRecords(const InputRecords& records, std::size_t count);
