// Test helper: another program holding a claim on a file, as a running instance of vget does
// on the files it is writing. Usage: hold_claim PATH SECONDS. Prints "held" once the claim is
// taken, then keeps it until SECONDS have passed or the process is ended.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "store/file_claim.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_claim PATH SECONDS\n");
    return 2;
  }
  try {
    const vget::FileClaim claim(argv[1]);
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
