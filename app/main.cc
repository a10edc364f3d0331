#include <exception>
#include <iostream>

#include "app/job.h"
#include "app/platform.h"
#include "common/console.h"
#include "common/http_fetch.h"

int main() {
  vget::prepare_console();
  vget::install_interrupt_handler();
  int status = 1;
  try {
    // Before any worker thread exists.
    vget::http_global_init();
    status = vget::run_job_loop(vget::program_input());
  } catch (const std::exception& e) {
    vget::print_error_line(e.what());
  } catch (...) {
    vget::print_error_line("unexpected failure");
  }
  vget::restore_console();
  return status;
}
