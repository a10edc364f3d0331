// Test helper: another program holding a file. Usage: hold_claim [--open] PATH SECONDS.
// Without --open it holds a claim on the file, as a running instance of vget does on the files
// it is writing; with --open it keeps the file open for reading as the C runtime opens files
// (on Windows without sharing removal, as a scanner or a player holds a file). Prints "held"
// once it holds the file, then keeps it until SECONDS have passed or the process is ended.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "store/file_claim.h"
#include "store/working_tree.h"

int main(int argc, char** argv) {
  const bool open = argc == 4 && std::string(argv[1]) == "--open";
  if (argc != 3 && !open) {
    std::fprintf(stderr, "usage: hold_claim [--open] PATH SECONDS\n");
    return 2;
  }
  const std::string path = argv[argc - 2];
  try {
    std::unique_ptr<vget::FileClaim> claim;
    std::ifstream file;
    if (open) {
      file.open(vget::fs_path(path), std::ios::binary);
      if (!file) throw std::runtime_error("cannot open " + path);
    } else {
      claim = std::make_unique<vget::FileClaim>(path);
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[argc - 1])));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
