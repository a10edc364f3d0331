// The merge order of a job's segment files: by the whole number in front of the last three
// characters of each name ("12.ts" is 12, "007.ts" is 7), however many digits it has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message.h"

namespace vget {

class SegmentNameError : public Failure {
 public:
  using Failure::Failure;
};

// The digits of the number a segment file name stands for, leading zeros dropped ("" for
// zero). Nothing when the name is shorter than four characters or its part before the last
// three characters is not made of ASCII digits only. Characters are code points when the name
// is valid UTF-8, bytes otherwise.
std::optional<std::string_view> segment_number(std::string_view name);

// Whether the number `a` is below `b`, both as segment_number() gives them; exact at any
// length. The merge's order, and the rule that a job's names rise in list order, share it.
bool segment_number_less(std::string_view a, std::string_view b);

// Ascending by number, compared exactly at any length. Names of equal number keep their order
// by name, so the result never depends on the order given. Throws SegmentNameError for a name
// segment_number() rejects.
std::vector<std::string> order_segment_names(std::vector<std::string> names);

}  // namespace vget
