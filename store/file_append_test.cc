/*
 * Runs OutputFile against real files named by relative paths, then compares the bytes read back or
 * looks for the path in the English text of the Failure.
 */
#include "store/file_append.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "store/test_files.h"

namespace vget {
namespace {

// The sequence repeats after 251 bytes, which does not divide the 1 MiB buffer, so a lost or
// repeated buffer shifts the pattern and shows; seed 1 starts 1, 132, 12.
std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
  return bytes;
}

TEST(OutputFileTest, AppendsWholeFilesBackToBack) {
  TempCwd cwd;
  // Larger than one copy buffer, empty, and odd-sized, to cover every step of the copy loop.
  const std::string a = pattern_bytes((std::size_t{1} << 20) * 3 + 17, 1);
  const std::string b;
  const std::string c = pattern_bytes(5, 2);
  write_file("a", a);
  write_file("b", b);
  write_file("c", c);
  OutputFile out("out");
  out.append_file("a");
  out.append_file("b");
  out.append_file("c");
  out.append_file("a");
  // Closed before reading back, since the stream-based build may still hold bytes in its buffer.
  out.close();
  EXPECT_EQ(read_file("out"), a + b + c + a);
}

// Without truncation the result would be "new contents that are longer".
TEST(OutputFileTest, TruncatesAnExistingFile) {
  TempCwd cwd;
  write_file("out", "old contents that are longer");
  write_file("a", "new");
  OutputFile out("out");
  out.append_file("a");
  out.close();
  EXPECT_EQ(read_file("out"), "new");
}

TEST(OutputFileTest, FailuresNameThePath) {
  TempCwd cwd;
  try {
    OutputFile out("no-such-dir/out");
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_NE(english(e).find("no-such-dir/out"), std::string::npos) << english(e);
  }
  OutputFile out("out");
  try {
    // The output opened fine, so the message has to name the input.
    out.append_file("missing.ts");
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_NE(english(e).find("missing.ts"), std::string::npos) << english(e);
  }
}

}  // namespace
}  // namespace vget
