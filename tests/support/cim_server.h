// cimserver for one test: stages class definitions, registrations and provider
// modules into a temporary root, starts the server built with this tree on a
// free loopback port (optionally with a user, HTTPS and the local socket), and
// stops it and removes the root on destruction. For the integration tests of
// any provider module.
#ifndef MGMT_TESTS_SUPPORT_CIM_SERVER_H
#define MGMT_TESTS_SUPPORT_CIM_SERVER_H

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace mgmt::test {

struct CimServerOptions {
  /// .mof files (or folders of them) staged in ROOT/classes; empty: the
  /// tree's mof/classes. Folders stage every file they hold.
  std::vector<std::filesystem::path> classes;
  /// .reg files (or folders) staged in ROOT/registrations.
  std::vector<std::filesystem::path> registrations;
  /// Provider module libraries (or folders) linked into ROOT/modules under
  /// their own names, e.g. the path of a module target's file.
  std::vector<std::filesystem::path> modules;
  /// Further links inside the root: {"proc", "/proc"} makes ROOT/proc.
  std::vector<std::pair<std::string, std::filesystem::path>> links;
  /// true: the server runs with MGMTAGENT_ROOT set to the root, so the modules
  /// read the root's files (fixture /proc and the like). false: the real root,
  /// the machine's own files, with the staged folders given as absolute paths.
  bool serveFromRoot = true;
  /// A user made with cimuser (authentication on); empty: authentication off.
  std::string user;
  std::string password;
  /// An HTTPS port too, with a self-signed certificate made by openssl.
  bool https = false;
  /// The local socket at ROOT/run/mgmtagent/cimxml.socket (where
  /// CIMClient::connectLocal looks below that installation root).
  bool localSocket = false;
  /// Further settings, "key=value" each.
  std::vector<std::string> settings;
};

class CimServer {
 public:
  /// Throws std::runtime_error (with the server's log) when it does not start.
  explicit CimServer(CimServerOptions options = {});
  ~CimServer();
  CimServer(const CimServer&) = delete;
  CimServer& operator=(const CimServer&) = delete;

  unsigned Port() const { return port_; }
  unsigned HttpsPort() const { return httpsPort_; }
  /// "127.0.0.1:PORT"
  std::string HostPort() const;
  /// "http://USER:PASSWORD@127.0.0.1:PORT/root/cimv2" with the configured user.
  std::string Url() const;
  /// The same with other credentials: "" for none, "name:password".
  std::string Url(const std::string& credentials) const;
  std::string HttpsUrl() const;
  std::string HttpsUrl(const std::string& credentials) const;
  /// Url() + ":" + what: the argument form wbemcli takes ("Class", "Class.Key=\"v\"").
  std::string Target(const std::string& what) const { return Url() + ":" + what; }

  const std::filesystem::path& Root() const { return root_.Path(); }
  /// An empty folder of the root for the test's own files.
  std::filesystem::path Scratch() const { return root_ / "scratch"; }
  std::filesystem::path LocalSocket() const { return root_ / "run/mgmtagent/cimxml.socket"; }
  /// The password file cimuser made (with a user configured).
  std::filesystem::path PasswordFile() const { return root_ / "cimserver.passwd"; }
  /// What the server wrote to standard error so far.
  std::string Log() const { return ReadFile(root_ / "cimserver.log"); }

  /// Stops the server (SIGTERM) and returns its exit status; 0 is a clean stop.
  int Stop();

 private:
  std::string Credentials() const;
  std::string ServerPath(const std::string& inRoot) const;

  CimServerOptions options_;
  TempDir root_;
  std::unique_ptr<ChildProcess> process_;
  unsigned port_ = 0;
  unsigned httpsPort_ = 0;
};

}  // namespace mgmt::test

#endif
