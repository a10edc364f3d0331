#include <exception>

#include "app/job.h"
#include "app/platform.h"
#include "common/http_fetch.h"
#include "screen/say.h"

int main() {
  vget::prepare_console();
  vget::install_interrupt_handler();
  int status = 1;
  vget::ProgramEnd end = vget::ProgramEnd::failure;
  try {
    // Before any worker thread exists.
    vget::http_global_init();
    status = vget::run_job_loop(vget::program_input());
    end = vget::ProgramEnd::interrupted;
  } catch (const vget::EndOfInput& e) {
    vget::say(e.said());
    end = vget::ProgramEnd::end_of_input;
  } catch (const vget::Failure& e) {
    vget::say(e.said());
  } catch (const std::exception& e) {
    // A library's words, which may name a path or an address as it came.
    vget::say(vget::message(vget::TextId::outside_failure, {vget::outside_whole(e.what())}));
  } catch (...) {
    vget::say(vget::message(vget::TextId::unexpected_failure));
  }
  vget::hold_console_window(end);
  vget::restore_console();
  return status;
}
