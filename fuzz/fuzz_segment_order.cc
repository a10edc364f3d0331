// The merge's ordering of segment file names, and the names a job gives its segments' files.
// Input: the names, one per line, which are also taken as a job's segment addresses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/segment_naming.h"
#include "store/segment_order.h"
#include "store/ts_name.h"

namespace vget::fuzz {
namespace {

// The number in front of the last three characters, without leading zeros; nothing when that
// part is empty or holds anything but ASCII digits. Characters are code points in a valid
// UTF-8 name; a name that is not valid UTF-8 has no code points to count, so bytes count.
std::optional<std::string> reference_number(std::string_view name) {
  std::size_t count = reference_valid(name) ? char_count(name) : name.size();
  if (count <= 3) return std::nullopt;
  const std::string_view front =
      reference_valid(name) ? first_chars(name, count - 3) : name.substr(0, count - 3);
  std::string digits;
  for (char c : front) {
    if (c < '0' || c > '9') return std::nullopt;
    if (digits.empty() && c == '0') continue;
    digits.push_back(c);
  }
  return digits;
}

// -1, 0 or 1 for numbers as digit strings without leading zeros: the longer one is larger;
// at equal length the first differing digit decides.
int compare_numbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The value when it fits in 64 bits comfortably, to check the big-number rule against plain
// integers.
std::optional<std::uint64_t> small_value(const std::string& digits) {
  if (digits.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// The lines as a job's segment addresses: each named entry gets a file of its own, and the
// merge's order of those files is the list's. Names by position only where the names by
// address would not do that.
void check_naming(const std::vector<std::string>& ts_list) {
  const SegmentNaming naming = choose_segment_naming(ts_list);
  std::vector<std::string> files;    // in list order
  std::vector<std::string> numbers;  // of the names by address, in list order
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    const std::optional<std::string> by_address = tsname_from_url(ts_list[i]);
    const std::optional<std::string> file = segment_file_name(naming, ts_list[i], i);
    FUZZ_CHECK(file.has_value() == by_address.has_value());
    if (!file) continue;
    FUZZ_CHECK(*file ==
               (naming == SegmentNaming::by_position ? std::to_string(i) + ".ts" : *by_address));
    files.push_back(*file);
    numbers.push_back(*reference_number(*by_address));
  }
  FUZZ_CHECK(order_segment_names(files) == files);
  std::vector<std::string> distinct = files;
  std::sort(distinct.begin(), distinct.end());
  FUZZ_CHECK(std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end());
  bool rising = true;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    rising = rising && compare_numbers(numbers[i - 1], numbers[i]) < 0;
  }
  FUZZ_CHECK(rising == (naming == SegmentNaming::by_address));
}

}  // namespace
}  // namespace vget::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  std::vector<std::string> names;
  for (std::string_view part : split(as_text(data, size), '\n')) names.emplace_back(part);
  check_naming(names);

  bool all_good = true;
  for (const std::string& name : names) {
    const std::optional<std::string> expected = reference_number(name);
    const std::optional<std::string_view> got = segment_number(name);
    FUZZ_CHECK(got.has_value() == expected.has_value());
    if (got) FUZZ_CHECK(*got == *expected);
    all_good = all_good && expected.has_value();
  }

  std::vector<std::string> ordered;
  try {
    ordered = order_segment_names(names);
  } catch (const SegmentNameError&) {
    // A bad name anywhere stops the merge before anything is ordered.
    FUZZ_CHECK(!all_good);
    return 0;
  }
  FUZZ_CHECK(all_good);

  // A permutation of the names.
  std::vector<std::string> given_sorted = names;
  std::vector<std::string> ordered_sorted = ordered;
  std::sort(given_sorted.begin(), given_sorted.end());
  std::sort(ordered_sorted.begin(), ordered_sorted.end());
  FUZZ_CHECK(given_sorted == ordered_sorted);

  // Ascending by number; equal numbers by name, so the order is total.
  for (std::size_t i = 1; i < ordered.size(); ++i) {
    const std::string a = *reference_number(ordered[i - 1]);
    const std::string b = *reference_number(ordered[i]);
    const int by_number = compare_numbers(a, b);
    FUZZ_CHECK(by_number <= 0);
    if (by_number == 0) FUZZ_CHECK(ordered[i - 1] <= ordered[i]);
    const std::optional<std::uint64_t> va = small_value(a);
    const std::optional<std::uint64_t> vb = small_value(b);
    if (va && vb) FUZZ_CHECK(*va <= *vb);
  }

  // Whatever order the directory lists them in, the merge order is the same.
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  FUZZ_CHECK(order_segment_names(reversed) == ordered);
  std::vector<std::string> rotated = names;
  if (!rotated.empty()) std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
  FUZZ_CHECK(order_segment_names(rotated) == ordered);
  return 0;
}
