// cimserver end to end: the real server with the provider host's test module,
// queried by Debian's wbemcli for every operation it offers (ei, ein, gi, mi, cm,
// gc, ecn), with and without credentials; and CIMClient::connectLocal finding the
// server's local socket below the installation root.
#include <gtest/gtest.h>

#include <Pegasus/Client/CIMClient.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/cim_server.h"
#include "support/wbemcli.h"

namespace fs = std::filesystem;
using namespace Pegasus;
using mgmt::test::RunResult;

namespace {

class CimServerWithWbemcli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server runs against the real root, so that the machine's own
    // interfaces are listed; its local socket is placed where connectLocal looks
    // below the server's root.
    mgmt::test::CimServerOptions options;
    options.classes = {mgmt::test::SourcePath("mof/classes"),
                       mgmt::test::SourcePath("tests/cimom/host/fixtures/classes/Test.mof")};
    options.registrations = {
        mgmt::test::SourcePath("tests/cimom/host/fixtures/registrations/test.reg")};
    options.modules = {CIMOM_TEST_MODULE};
    options.serveFromRoot = false;
    options.user = "alice";
    options.password = "wonder-land";
    options.https = true;
    options.localSocket = true;
    server = std::make_unique<mgmt::test::CimServer>(options);
  }

  static void TearDownTestSuite() {
    if (!server) return;
    EXPECT_EQ(server->Stop(), 0) << "cimserver did not stop cleanly";
    EXPECT_FALSE(fs::exists(server->LocalSocket()));
    server.reset();
  }

  static RunResult RunWbemcli(const std::vector<std::string>& args) {
    RunResult r = mgmt::test::Wbemcli(args);
    r.out += r.err;
    return r;
  }

  static inline std::unique_ptr<mgmt::test::CimServer> server;
};

}  // namespace

TEST_F(CimServerWithWbemcli, CimuserMakesAPasswordFileOnlyItsOwnerReads) {
  EXPECT_EQ(fs::status(server->PasswordFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CimServerWithWbemcli, EnumerationsAndGet) {
  RunResult r = RunWbemcli({"ein", server->Url() + ":Test_Widget"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(":Test_Widget.Id=\"w1\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(":Test_Gadget.Id=\"g1\""), std::string::npos) << r.out;  // deep inheritance

  r = RunWbemcli({"ei", server->Url() + ":Test_Widget"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Id=\"w2\",Label=\"second\",Count=2,Tags=\"red\",\"blue\""),
            std::string::npos)
      << r.out;

  r = RunWbemcli({"gi", server->Url() + ":Test_Widget.Id=\"w1\""});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Label=\"first\""), std::string::npos) << r.out;

  r = RunWbemcli({"gi", server->Url() + ":Test_Widget.Id=\"none\""});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("(6) CIM_ERR_NOT_FOUND"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, ModifyThenReadBack) {
  RunResult r =
      RunWbemcli({"mi", server->Url() + ":Test_Widget.Id=\"w2\"", "Label=new label,Count=7"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = RunWbemcli({"gi", server->Url() + ":Test_Widget.Id=\"w2\""});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Label=\"new label\",Count=7"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, MethodCallRetypesParametersFromTheClass) {
  RunResult r = RunWbemcli({"cm", server->Url() + ":Test_Widget.Id=\"w1\"", "Add.A=2,B=40"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Add: 42"), std::string::npos) << r.out;
  r = RunWbemcli(
      {"cm", server->Url() + ":Test_Widget.Id=\"w1\"", "Echo.Text=hi,Small=-3,Flag=true"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Small:sint16=-3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Flag:boolean=TRUE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Copy (string)"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, ClassOperations) {
  RunResult r = RunWbemcli({"gc", server->Url() + ":Test_Widget"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Color="), std::string::npos) << r.out;
  r = RunWbemcli({"ecn", server->Url()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(":Test_Widget"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, CredentialsAreRequired) {
  RunResult r = RunWbemcli({"ein", server->Url("") + ":Test_Widget"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Username/password required"), std::string::npos) << r.out;
  r = RunWbemcli({"ein", server->Url("alice:wrong") + ":Test_Widget"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Invalid username/password"), std::string::npos) << r.out;
  r = RunWbemcli({"ein", server->Url("mallory:wonder-land") + ":Test_Widget"});
  EXPECT_NE(r.out.find("Invalid username/password"), std::string::npos) << r.out;
}

TEST_F(CimServerWithWbemcli, HttpsWithTheConfiguredCertificate) {
  ASSERT_NE(server->HttpsPort(), 0u);
  const std::string https = server->HttpsUrl();
  RunResult r = RunWbemcli({"-noverify", "gi", https + ":Test_Widget.Id=\"w1\""});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Id=\"w1\""), std::string::npos) << r.out;
  r = RunWbemcli({"-noverify", "ein", server->HttpsUrl("alice:wrong") + ":Test_Widget"});
  EXPECT_NE(r.out.find("Invalid username/password"), std::string::npos) << r.out;
  // Plain HTTP on the TLS port is not understood and does not hang the server.
  r = RunWbemcli({"ein", "http://alice:wonder-land@127.0.0.1:" +
                             std::to_string(server->HttpsPort()) + "/root/cimv2:Test_Widget"});
  EXPECT_NE(r.status, 0);
}

TEST_F(CimServerWithWbemcli, ConnectLocalSeesTheLoopbackAdapter) {
  CIMClient client;
  // connectLocal finds the socket at its standard place below the installation root.
  {
    const mgmt::test::ScopedRoot root(server->Root());
    client.connectLocal();
  }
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
