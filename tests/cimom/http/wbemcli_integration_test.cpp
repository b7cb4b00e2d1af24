// cimserver end to end: the real server with the provider host's test module,
// queried by Debian's wbemcli for every operation it offers (ei, ein, gi, mi, cm,
// gc, ecn), with and without credentials; and CIMClient::connectLocal finding the
// server's local socket below the installation root.
#include <gtest/gtest.h>

#include <Pegasus/Client/CIMClient.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace Pegasus;

namespace {

struct Result {
  int status = -1;
  std::string out;
};

std::string readAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs a program with an argument vector (never a shell), standard output and
// error captured together, optional standard input.
Result run(const std::vector<std::string>& args, const std::string& input = "") {
  int out[2], in[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  Result r;
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    r.out = "cannot start " + args[0];
    return r;
  }
  if (!input.empty()) [[maybe_unused]]
    auto n = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  r.out = readAll(out[0]);
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

class CimServerWithWbemcli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::unsetenv("MGMTAGENT_ROOT");
    bin = fs::path(MGMT_BINARY_DIR);
    const fs::path src(MGMT_SOURCE_DIR);
    dir = fs::temp_directory_path() / ("cimserver-it." + std::to_string(::getpid()));
    // The server runs against the real root with every path given to it, so that
    // the machine's own interfaces are listed; its local socket is placed where
    // connectLocal looks below the installation root `root`.
    const fs::path root = dir / "root";
    fs::create_directories(root / "classes");
    fs::create_directories(root / "regs");
    for (const auto& e : fs::directory_iterator(src / "mof/classes"))
      fs::copy(e.path(), root / "classes");
    fs::copy(src / "tests/cimom/host/fixtures/classes/Test.mof", root / "classes");
    fs::copy(src / "tests/cimom/host/fixtures/registrations/test.reg", root / "regs");
    fs::create_directories(root / "run/mgmtagent");
    // A self-signed certificate for the HTTPS port.
    Result cert = run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-keyout", (root / "key.pem").string(), "-out",
                       (root / "cert.pem").string()});
    ASSERT_EQ(cert.status, 0) << cert.out;
    // The user-admin command makes the password file, as an administrator would.
    const std::string passwd = (root / "passwd").string();
    Result added = run({(bin / "cimom/http/cimuser").string(), "--file", passwd, "add", "alice"},
                       "wonder-land\n");
    ASSERT_EQ(added.status, 0) << added.out;
    ASSERT_EQ(fs::status(passwd).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> args = {(bin / "cimom/http/cimserver").string(),
                                     "--classes",
                                     (root / "classes").string(),
                                     "--registrations",
                                     (root / "regs").string(),
                                     "--modules",
                                     (bin / "tests/cimom/host/modules").string(),
                                     "--local-socket",
                                     (root / "run/mgmtagent/cimxml.socket").string(),
                                     "--port",
                                     "0",
                                     "--print-port",
                                     "--set",
                                     "passwordFile=" + passwd,
                                     "--set",
                                     "enableHttps=true",
                                     "--set",
                                     "httpsPort=0",
                                     "--set",
                                     "tlsCertificate=" + (root / "cert.pem").string(),
                                     "--set",
                                     "tlsPrivateKey=" + (root / "key.pem").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&server, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ASSERT_FALSE(line.empty()) << "cimserver did not start";
    port = line;
    line.clear();
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    httpsPort = line;
    ::close(out[0]);
    // The local socket is bound after the TCP port is printed.
    for (int i = 0; i < 100 && !fs::exists(dir / "root/run/mgmtagent/cimxml.socket"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  static void TearDownTestSuite() {
    if (server > 0) {
      ::kill(server, SIGTERM);
      int st = 0;
      ::waitpid(server, &st, 0);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
          << "cimserver did not stop cleanly: " << st;
      EXPECT_FALSE(fs::exists(dir / "root/run/mgmtagent/cimxml.socket"));
    }
    fs::remove_all(dir);
  }

  static std::string url(const std::string& creds = "alice:wonder-land@") {
    return "http://" + creds + "127.0.0.1:" + port + "/root/cimv2";
  }
  static Result wbemcli(std::vector<std::string> args) {
    args.insert(args.begin(), "wbemcli");
    return run(args);
  }

  static inline fs::path bin, dir;
  static inline pid_t server = -1;
  static inline std::string port, httpsPort;
};

}  // namespace

TEST_F(CimServerWithWbemcli, EnumerationsAndGet) {
  Result r = wbemcli({"ein", url() + ":Test_Widget"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(":Test_Widget.Id=\"w1\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(":Test_Gadget.Id=\"g1\""), std::string::npos) << r.out;  // deep inheritance

  r = wbemcli({"ei", url() + ":Test_Widget"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Id=\"w2\",Label=\"second\",Count=2,Tags=\"red\",\"blue\""),
            std::string::npos)
      << r.out;

  r = wbemcli({"gi", url() + ":Test_Widget.Id=\"w1\""});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Label=\"first\""), std::string::npos) << r.out;

  r = wbemcli({"gi", url() + ":Test_Widget.Id=\"none\""});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("(6) CIM_ERR_NOT_FOUND"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, ModifyThenReadBack) {
  Result r = wbemcli({"mi", url() + ":Test_Widget.Id=\"w2\"", "Label=new label,Count=7"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = wbemcli({"gi", url() + ":Test_Widget.Id=\"w2\""});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Label=\"new label\",Count=7"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, MethodCallRetypesParametersFromTheClass) {
  Result r = wbemcli({"cm", url() + ":Test_Widget.Id=\"w1\"", "Add.A=2,B=40"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Add: 42"), std::string::npos) << r.out;
  r = wbemcli({"cm", url() + ":Test_Widget.Id=\"w1\"", "Echo.Text=hi,Small=-3,Flag=true"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Small:sint16=-3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Flag:boolean=TRUE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Copy (string)"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, ClassOperations) {
  Result r = wbemcli({"gc", url() + ":Test_Widget"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Color="), std::string::npos) << r.out;
  r = wbemcli({"ecn", url()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(":Test_Widget"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, CredentialsAreRequired) {
  Result r = wbemcli({"ein", url("") + ":Test_Widget"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Username/password required"), std::string::npos) << r.out;
  r = wbemcli({"ein", url("alice:wrong@") + ":Test_Widget"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Invalid username/password"), std::string::npos) << r.out;
  r = wbemcli({"ein", url("mallory:wonder-land@") + ":Test_Widget"});
  EXPECT_NE(r.out.find("Invalid username/password"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, HttpsWithTheConfiguredCertificate) {
  ASSERT_FALSE(httpsPort.empty());
  const std::string https = "https://alice:wonder-land@127.0.0.1:" + httpsPort + "/root/cimv2";
  Result r = wbemcli({"-noverify", "gi", https + ":Test_Widget.Id=\"w1\""});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Id=\"w1\""), std::string::npos) << r.out;
  r = wbemcli({"-noverify", "ein",
               "https://alice:wrong@127.0.0.1:" + httpsPort + "/root/cimv2:Test_Widget"});
  EXPECT_NE(r.out.find("Invalid username/password"), std::string::npos) << r.out;
  // Plain HTTP on the TLS port is not understood and does not hang the server.
  r = wbemcli(
      {"ein", "http://alice:wonder-land@127.0.0.1:" + httpsPort + "/root/cimv2:Test_Widget"});
  EXPECT_NE(r.status, 0);
}

TEST_F(CimServerWithWbemcli, ConnectLocalSeesTheLoopbackAdapter) {
  CIMClient client;
  // connectLocal finds the socket at its standard place below the installation root.
  ::setenv("MGMTAGENT_ROOT", (dir / "root").c_str(), 1);
  client.connectLocal();
  ::unsetenv("MGMTAGENT_ROOT");
  Array<CIMInstance> adapters = client.enumerateInstances(
      CIMNamespaceName("root/cimv2"), CIMName("CIM_NetworkAdapter"), true, true, false, false);
  bool loopback = false;
  std::string seen;
  for (Uint32 i = 0; i < adapters.size(); ++i) {
    for (Uint32 p = 0; p < adapters[i].getPropertyCount(); ++p)
      seen +=
          std::string((const char*)adapters[i].getProperty(p).getName().getString().getCString()) +
          "=" + (const char*)adapters[i].getProperty(p).getValue().toString().getCString() + " ";
    seen += "\n";
    Uint32 at = adapters[i].findProperty(CIMName("NetWorkAddresses"));
    if (at == PEG_NOT_FOUND) continue;
    Array<String> addrs;
    adapters[i].getProperty(at).getValue().get(addrs);
    for (Uint32 k = 0; k < addrs.size(); ++k)
      if (addrs[k] == "127.0.0.1") loopback = true;
  }
  EXPECT_TRUE(loopback) << adapters.size() << " adapters, none with 127.0.0.1:\n" << seen;
  // The server saw the caller's own identity, not a password.
  Array<CIMParamValue> out;
  Array<CIMParamValue> in;
  in.append(CIMParamValue("Text", CIMValue(String("x"))));
  CIMValue ret =
      client.invokeMethod(CIMNamespaceName("root/cimv2"), CIMObjectPath("Test_Widget.Id=\"w1\""),
                          CIMName("Echo"), in, out);
  String text;
  ret.get(text);
  EXPECT_NE(std::string((const char*)text.getCString())
                .find("user=" + std::string(::getuid() == 0 ? "root" : "")),
            std::string::npos)
      << (const char*)text.getCString();
}
