/*
 * Encodes proxy settings as the hex text of one registry value, writes it with the `reg` tool for
 * as long as an object lives, and serves a setup script from a thread of its own. Both classes tie
 * their effect to their lifetime: the constructor returns once the setting is written or the
 * server has been started, and the destructor undoes it. The server's url() is what a test can
 * pass as the script address of the setting.
 */
#include "testing/windows_proxy_setting.h"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "testing/processes.h"
#include "testing/program_run.h"

namespace vget::testing {
namespace {

constexpr char kKey[] =
    R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections)";
constexpr char kValue[] = "DefaultConnectionSettings";

void put_dword(std::string& hex, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The lowest byte goes first, each as two digits: 3 becomes "03000000".
  for (int byte = 0; byte < 4; ++byte) {  // little-endian
    const unsigned b = (value >> (8 * byte)) & 0xff;
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xf];
  }
}

void put_text(std::string& hex, const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  put_dword(hex, static_cast<std::uint32_t>(text.size()));
  for (const char c : text) {
    // Without the unsigned cast a byte from 0x80 up could be negative and index outside the
    // digits. The length before the text counts bytes, not digits: "ab" gives "02000000" and then
    // "6162".
    const auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xf];
  }
}

// Windows' `reg` with `args`, through the program's runner (VGET_TEST_RUNNER) if there is one;
// its exit status, or -1 if it did not end within two minutes.
int run_reg(const std::vector<std::string>& args) {
  std::vector<std::string> words = runner_command("reg");
  words.insert(words.end(), args.begin(), args.end());
  try {
    const pid_t pid = spawn_process(words, "/dev/null");
    if (const std::optional<int> status = wait_for_exit(pid, std::chrono::minutes(2))) {
      return *status;
    }
    // wait_for_exit gave no status, so the process is killed and then reaped, which keeps it from
    // staying behind as a zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  } catch (const std::runtime_error&) {
  }
  return -1;
}

}  // namespace

std::string connection_settings_hex(const std::string& proxy, const std::string& bypass,
                                    const std::string& script) {
  constexpr std::uint32_t kDirect = 1, kManualProxy = 2, kSetupScript = 4;
  std::string hex;
  put_dword(hex, 0x46);
  put_dword(hex, 0);
  // The flags add up: 1 with neither text, 3 with a proxy, 5 with a script, 7 with both. The
  // bypass list sets no flag.
  put_dword(hex,
            kDirect | (proxy.empty() ? 0 : kManualProxy) | (script.empty() ? 0 : kSetupScript));
  put_text(hex, proxy);
  put_text(hex, bypass);
  put_text(hex, script);
  // 64 digits are 32 zero bytes.
  hex.append(64, '0');
  return hex;
}

WindowsProxySetting::WindowsProxySetting(const std::string& proxy, const std::string& bypass,
                                         const std::string& script) {
  const std::string hex = connection_settings_hex(proxy, bypass, script);
  // /f overwrites an existing value without asking. When this throws, the destructor does not run,
  // so nothing is deleted.
  if (run_reg({"add", kKey, "/v", kValue, "/t", "REG_BINARY", "/d", hex, "/f"}) != 0)
    throw std::runtime_error("reg add failed for the system proxy setting " + hex);
}

// Every object uses the same key and value, so of two alive at once the first to go removes the
// setting for both.
WindowsProxySetting::~WindowsProxySetting() { run_reg({"delete", kKey, "/v", kValue, "/f"}); }

struct SetupScriptServer::Impl {
  httplib::Server server;
  std::thread listener;
  int port = 0;
};

SetupScriptServer::SetupScriptServer(std::string script) : impl_(std::make_unique<Impl>()) {
  impl_->server.Get("/proxy.pac", [this, script = std::move(script)](const httplib::Request&,
                                                                     httplib::Response& res) {
    // Runs on the server's threads while a test may call request_count(), hence the atomic
    // counter.
    ++requests_;
    res.set_content(script, "application/x-ns-proxy-autoconfig");
  });
  // Binding comes before the thread starts, so the port is known, and url() valid, when the
  // constructor returns.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("setup script server: cannot listen");
  impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
  // The socket already accepts connections; wait only so that stop() cannot come first.
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

SetupScriptServer::~SetupScriptServer() {
  // stop() makes listen_after_bind() return, so the join can end; destroying a thread that is
  // still joinable would terminate the process.
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

std::string SetupScriptServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/proxy.pac";
}

}  // namespace vget::testing
