// Whether a live run of this program serves a loopback port: against proc trees made for the
// case (whose sockets, which processes, which executables), and against the real system with
// this process and a process of another program listening.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/drive_mounter_gio.h"
#include "testing/line_program.h"
#include "testing/temp_dir.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint16_t PORT = 0xC35B;  // 50011, "C35B" in the socket tables
const std::string PROGRAM = "/opt/brivanta/brivanta";

// One line of "net/tcp" or "net/tcp6": the local address, the state, the owner and the inode.
std::string socket_line(const std::string& local, const char* state, uid_t uid, uint64_t inode) {
  return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
         std::to_string(uid) + "        0 " + std::to_string(inode) + " 1 0000000000000000 100 0 0 10 0\n";
}
const std::string V4 = "0100007F:C35B";                          // 127.0.0.1:50011
const std::string V6 = "00000000000000000000000001000000:C35B";  // [::1]:50011
const std::string V4_OTHER_PORT = "0100007F:C35C";               // 127.0.0.1:50012
constexpr const char* LISTEN = "0A";
constexpr const char* ESTABLISHED = "01";

struct FakeProcess {
  std::string exe;
  std::vector<uint64_t> sockets;
};

// A proc tree: "net/tcp", "net/tcp6" (when given) and one folder per process, its "exe" and its
// "fd" entries as the kernel's links.
void make_proc(const fs::path& root, const std::string& tcp, const std::optional<std::string>& tcp6,
               const std::map<int, FakeProcess>& processes) {
  const std::string heading =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  fs::create_directories(root / "net");
  std::ofstream(root / "net" / "tcp") << heading << tcp;
  if (tcp6) std::ofstream(root / "net" / "tcp6") << heading << *tcp6;
  fs::create_directories(root / "self");  // not a process folder
  for (const auto& [pid, p] : processes) {
    const fs::path dir = root / std::to_string(pid);
    fs::create_directories(dir / "fd");
    fs::create_symlink(p.exe, dir / "exe");
    fs::create_symlink("/dev/null", dir / "fd" / "0");
    fs::create_symlink("pipe:[7]", dir / "fd" / "1");
    int fd = 3;
    for (const auto inode : p.sockets) {
      fs::create_symlink("socket:[" + std::to_string(inode) + "]", dir / "fd" / std::to_string(fd++));
    }
  }
}

TEST(ShareServerAt, OnlyAPortEverySocketOfWhichALiveRunOfThisProgramHoldsIsLive) {
  const uid_t me = ::geteuid();
  const uid_t other_user = me + 1;
  struct Case {
    const char* name;
    std::string tcp;
    std::optional<std::string> tcp6;
    std::map<int, FakeProcess> processes;
    ShareServer expected;
    uid_t user;
  };
  const Case cases[] = {
      {"this program listens", socket_line(V4, LISTEN, me, 901), "", {{40, {PROGRAM, {901}}}}, ShareServer::Live, me},
      {"its file replaced since it started",
       socket_line(V4, LISTEN, me, 901),
       "",
       {{40, {PROGRAM + " (deleted)", {901}}}},
       ShareServer::Live,
       me},
      {"this program on IPv4 and IPv6",
       socket_line(V4, LISTEN, me, 901),
       socket_line(V6, LISTEN, me, 902),
       {{40, {PROGRAM, {901, 902}}}},
       ShareServer::Live,
       me},
      {"no IPv6 on the machine",
       socket_line(V4, LISTEN, me, 901),
       std::nullopt,
       {{40, {PROGRAM, {901}}}},
       ShareServer::Live,
       me},
      {"another program of this user (the port taken after a crash)",
       socket_line(V4, LISTEN, me, 901),
       "",
       {{41, {"/usr/bin/python3.11", {901}}}},
       ShareServer::Gone,
       me},
      {"another user's socket",
       socket_line(V4, LISTEN, other_user, 901),
       "",
       {{40, {PROGRAM, {901}}}},
       ShareServer::Gone,
       me},
      {"a process of another user (the tree's folders are this user's)",
       socket_line(V4, LISTEN, other_user, 901),
       "",
       {{40, {PROGRAM, {901}}}},
       ShareServer::Gone,
       other_user},
      {"held by no process this user can see",
       socket_line(V4, LISTEN, me, 901),
       "",
       {{40, {PROGRAM, {903}}}},
       ShareServer::Gone,
       me},
      {"ours on IPv4, another program's on IPv6",
       socket_line(V4, LISTEN, me, 901),
       socket_line(V6, LISTEN, me, 902),
       {{40, {PROGRAM, {901}}}, {41, {"/usr/bin/nc", {902}}}},
       ShareServer::Gone,
       me},
      {"a program of another name",
       socket_line(V4, LISTEN, me, 901),
       "",
       {{40, {PROGRAM + "2", {901}}}},
       ShareServer::Gone,
       me},
      {"nothing listens: a connection on the port, a listener on the next",
       socket_line(V4, ESTABLISHED, me, 901) + socket_line(V4_OTHER_PORT, LISTEN, me, 902),
       "",
       {{40, {PROGRAM, {901, 902}}}},
       ShareServer::Gone,
       me},
      {"a damaged table",
       "   0: 0100007F:C35B 00000000:0000 0A 00000000:00000000 00:00000000 00000000 x 0 y\n",
       "",
       {{40, {PROGRAM, {901}}}},
       ShareServer::Gone,
       me},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    make_proc(dir.path(), c.tcp, c.tcp6, c.processes);
    EXPECT_EQ(share_server_at(PORT, ProcessTable{dir.path(), c.user, PROGRAM}), c.expected);
  }

  testing::TempDir empty;  // no socket tables at all
  EXPECT_EQ(share_server_at(PORT, ProcessTable{empty.path(), me, PROGRAM}), ShareServer::Gone);
}

// A socket bound to a free loopback port; listening or not.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size), 0);
    port_ = ntohs(at.sin_port);
    if (listening) {
      EXPECT_EQ(::listen(fd_, 4), 0);
    }
  }
  ~LoopbackSocket() { ::close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// Another program listening on a loopback port: it prints the port, and once told (a line on its
// input) whether anyone has connected meanwhile ("connected" or "quiet").
class OtherProgramListening : public testing::LineProgram {
 public:
  OtherProgramListening()
      : LineProgram({"-c",
                     "import socket, sys\n"
                     "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(4)\n"
                     "print(s.getsockname()[1], flush=True)\n"
                     "sys.stdin.readline()\n"
                     "s.setblocking(False)\n"
                     "try:\n  s.accept(); print('connected', flush=True)\n"
                     "except BlockingIOError:\n  print('quiet', flush=True)\n"}) {}

  std::string connections() {
    say("");
    return next_line();
  }
};

TEST(ShareServerAt, OnThisSystemThisProcessIsLiveAndAnotherProgramIsNotAskedAnything) {
  LoopbackSocket ours(true);
  EXPECT_EQ(share_server_at(ours.port()), ShareServer::Live);

  OtherProgramListening other;
  const std::string port = other.next_line();
  ASSERT_FALSE(port.empty()) << "python3 did not start";
  EXPECT_EQ(share_server_at(static_cast<uint16_t>(std::stoi(port))), ShareServer::Gone);
  EXPECT_EQ(other.connections(), "quiet") << "the probe connected to the port";

  LoopbackSocket bound_only(false);
  EXPECT_EQ(share_server_at(bound_only.port()), ShareServer::Gone);
}

}  // namespace
}  // namespace brivanta::platform
