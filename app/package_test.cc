// The packages cpack makes: the Debian package of this build (its declared dependencies, its
// files, and a job run by the binary it installs, unpacked with dpkg -x into a private
// directory), and, when the program under test is the Windows build, the ZIP made beside it
// (its files, and a job run by the vget.exe it holds).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
    if (std::system("command -v cpack dpkg-deb dpkg-shlibdeps >/dev/null") != 0) {
      GTEST_SKIP() << "needs cpack, dpkg-deb and dpkg-shlibdeps";
    }
  }

  // Runs a shell command; its output (standard output and error) goes to *output.
  bool run(const std::string& command, std::string* output = nullptr) {
    const std::string log = files.path + "/log";
    const bool ok = std::system((command + " >" + shell_quoted(log) + " 2>&1").c_str()) == 0;
    const std::string text = read_file(log);
    if (output != nullptr) *output = text;
    if (!ok) std::cout << "failed: " << command << "\n" << text;
    return ok;
  }

  // A small job run by `binary` itself (through the runner for a Windows program) ends well.
  void expect_job_runs(const std::string& binary) {
    TestSite site;
    site.serve_body("/p/watch", watch_page(site.url("/p/master.m3u8"), "Packaged"));
    site.serve_body("/p/master.m3u8", master_playlist_720p());
    site.serve_body("/p/hls-720p.m3u8",
                    "#EXTM3U\n#EXTINF:4.0,\nhls-720p0.ts\n#EXTINF:4.0,\nhls-720p1.ts\n"
                    "#EXT-X-ENDLIST\n");
    const std::string first = ts_body(8, 1), second = ts_body(8, 2);
    site.serve_body("/p/hls-720p0.ts", first);
    site.serve_body("/p/hls-720p1.ts", second);
    TempDir work;
    ProgramOptions options;
    options.exact_program = true;
    Program program(binary, work.path, site.ca_file(), options);
    program.type(site.url("/p/watch") + "\n");
    program.end_input();
    ASSERT_EQ(program.wait(seconds(120)), 1) << program.err();
    EXPECT_EQ(read_file(work.path + "/mp4/Packaged.mp4"), first + second);
    const auto err = split_lines(program.err());
    ASSERT_EQ(err.size(), 3u) << program.err();
    EXPECT_EQ(err[0], "merged 2/2");
    EXPECT_EQ(mask_time_and_rate(err[1]),
              "mp4/Packaged.mp4: " + summary_size(first.size() + second.size()) +
                  " from 2 segments in T (R)");
    EXPECT_EQ(err[2], "end of input");
  }

  TempDir files;
};

TEST_F(Package, DebianPackageDeclaresItsLibrariesAndItsBinaryRunsAJob) {
  if (program_is_windows()) GTEST_SKIP() << "the program under test is the Windows build";
  const std::string packages = files.path + "/packages";
  ASSERT_TRUE(run("cpack --config " +
                  shell_quoted(std::string(VGET_BUILD_DIR) + "/CPackConfig.cmake") + " -G DEB -B " +
                  shell_quoted(packages)));
  std::string deb;
  for (const auto& e : fs::directory_iterator(packages)) {
    if (e.path().extension() == ".deb") deb = e.path().string();
  }
  ASSERT_FALSE(deb.empty());
  EXPECT_THAT(fs::path(deb).filename().string(), ::testing::StartsWith("vget_"));

  std::string control;
  ASSERT_TRUE(run("dpkg-deb -f " + shell_quoted(deb) + " Package Depends", &control));
  std::cout << control;
  EXPECT_THAT(control, HasSubstr("Package: vget"));
  EXPECT_THAT(control, HasSubstr("libcurl4"));
  EXPECT_THAT(control, HasSubstr("libre2-"));
  EXPECT_THAT(control, HasSubstr("libstdc++6"));

  const std::string root = files.path + "/root";
  ASSERT_TRUE(run("dpkg -x " + shell_quoted(deb) + " " + shell_quoted(root)));
  const std::string binary = root + "/usr/bin/vget";
  ASSERT_TRUE(fs::exists(binary));
  EXPECT_EQ(read_file(root + "/usr/share/doc/vget/README.md"),
            read_file(std::string(VGET_SOURCE_DIR) + "/README.md"));

  expect_job_runs(binary);
}

TEST_F(Package, WindowsZipHoldsTheProgramAndTheReadmeAndItsProgramRunsAJob) {
  if (!program_is_windows()) GTEST_SKIP() << "the program under test is not the Windows build";
  // The Windows build's directory is the one holding the program under test.
  const fs::path build = fs::path(std::getenv("VGET_TEST_PROGRAM")).parent_path();
  const std::string packages = files.path + "/packages";
  ASSERT_TRUE(run("cpack --config " + shell_quoted((build / "CPackConfig.cmake").string()) +
                  " -G ZIP -B " + shell_quoted(packages)));
  std::string zip;
  for (const auto& e : fs::directory_iterator(packages)) {
    if (e.path().extension() == ".zip") zip = e.path().string();
  }
  ASSERT_FALSE(zip.empty());
  const std::string root = files.path + "/root";
  fs::create_directory(root);
  ASSERT_TRUE(run("cd " + shell_quoted(root) + " && cmake -E tar xf " + shell_quoted(zip)));
  std::set<std::string> names;
  fs::path folder;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      names.insert(e.path().filename().string());
      folder = e.path().parent_path();
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"README.md", "vget.exe"}));
  EXPECT_EQ(read_file((folder / "README.md").string()),
            read_file(std::string(VGET_SOURCE_DIR) + "/README.md"));

  expect_job_runs((folder / "vget.exe").string());
}

}  // namespace
}  // namespace vget::testing
