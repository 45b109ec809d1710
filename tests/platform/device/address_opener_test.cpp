// The address opener: which addresses open, and that an accepted one reaches the opener program
// as exactly one argument with nothing run on the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/address_opener.h"
#include "platform/device/web_address.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

// Checks which web addresses are accepted and how an accepted one is handed to another program.
// One table of addresses feeds both the check of the address rules and the check that a refused
// address starts nothing. The fixture points the opener at a probe program, which writes its
// arguments to a file named by an environment variable, and the tests read that file back. A fake
// "id" command placed first in PATH leaves a marker file if a shell ever interprets the address.
struct AddressCase {
  std::string address;
  bool opens;
  const char* why;
};
// A hex escape takes in every hex digit that follows it, so a row with one must go on with some
// other character, as the "m" after \xa4 does, or split the string.
const AddressCase kAddresses[] = {
    {"https://example.org/terms", true, "a plain https page"},
    {"HTTP://example.org", true, "the scheme in any letter case, no path"},
    {"hTTpS://Example.org:8443/a?b=c#d", true, "mixed case, port, query and fragment"},
    {"https://example.org/a;b$(id)", true, "shell characters in the path are just characters"},
    {"http://[2001:db8::1]/", true, "a bracketed IPv6 host"},
    {"file:///etc/passwd", false, "not http or https"},
    {"javascript:alert(1)", false, "not http or https"},
    {"", false, "empty"},
    {" https://example.org", false, "leading white space"},
    {"https://example.org/a b", false, "white space inside"},
    {"-h", false, "an option for the opener"},
    {"https://example.org/\nhttps://evil.example", false, "a newline"},
    {"https://example.org/\t", false, "a tab"},
    {"https://example.org/\x7f", false, "a DEL control character"},
    {"https://", false, "no host"},
    {"https:///path", false, "an empty host before the path"},
    {"https://:80/", false, "a port but no host"},
    {"https:example.org", false, "no // before the host"},
    {"https://user@example.org/", false, "a user name can disguise the host"},
    {"https://-h.example/", false, "a host beginning with a hyphen"},
    {"https://exa_mple.org/", false, "an underscore is not a host character"},
    {"https://example.org:99999/", false, "a port out of range"},
    {"https://example.org:/", false, "an empty port"},
    {"https://ex\xc3\xa4mple.org/", false, "non-ASCII bytes (expected percent-encoded)"},
    {"ftp://example.org", false, "another scheme"},
    {"httpx://example.org", false, "a scheme that only starts like http"},
};

TEST(WebAddress, OnlyPlainHttpAndHttpsAddressesPass) {
  for (const AddressCase& c : kAddresses) {
    SCOPED_TRACE(c.why);
    // The refusal is a reason in words, and an empty one means the address passes. The failure
    // text goes through printable_address because some rows hold control bytes.
    EXPECT_EQ(web_address_refusal(c.address).empty(), c.opens) << printable_address(c.address);
  }
}

// Runs the opener on the probe program in a scratch folder whose PATH entry holds an "id" that
// leaves a marker if anything ever runs it.
class AddressOpenerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders.
    // Clearing the folder first removes what an aborted run with the same id may have left.
    folder_ = fs::path(testing::TempDir()) / ("ringroad_opener_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "bin");
    marker_ = folder_ / "id-ran";
    {
      // The inner block closes the stream, so the script is completely written before anything
      // could run it.
      std::ofstream id_script(folder_ / "bin" / "id");
      id_script << "#!/bin/sh\ntouch '" << marker_.string() << "'\n";
    }
    fs::permissions(folder_ / "bin" / "id", fs::perms::owner_all);
    out_ = folder_ / "probe.out";
    // The value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The scratch folder comes first so that "id" finds the script there. The old entries stay
    // because the script itself needs touch.
    setenv("PATH", ((folder_ / "bin").string() + ":" + old_path_).c_str(), 1);
    setenv("RINGROAD_OPENER_PROBE_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("RINGROAD_OPENER_PROBE_OUT");
    fs::remove_all(folder_);
  }

  // The arguments the probe received, or none when it did not run.
  std::vector<std::string> probe_arguments() const {
    std::ifstream in(out_, std::ios::binary);
    std::vector<std::string> args;
    int count = 0;
    if (!(in >> count)) return args;
    in.get();
    for (int i = 0; i < count; ++i) {
      size_t length = 0;
      in >> length;
      in.get();  // ':'
      std::string arg(length, '\0');
      in.read(arg.data(), static_cast<std::streamsize>(length));
      in.get();  // '\n'
      args.push_back(arg);
    }
    return args;
  }

  fs::path folder_, marker_, out_;
  std::string old_path_;
};

TEST_F(AddressOpenerTest, AnAcceptedAddressReachesTheOpenerAsExactlyOneArgument) {
  AddressOpener opener(RINGROAD_OPENER_PROBE);
  const std::string address = "https://example.org/a;b$(id)";
  ASSERT_TRUE(opener.open(address));
  // The probe runs as a process of its own, so its file can be read only after this wait. The
  // result is the number of openers waited for.
  EXPECT_EQ(opener.wait_for_openers(), 1);
  EXPECT_EQ(probe_arguments(), std::vector<std::string>{address});
  EXPECT_FALSE(fs::exists(marker_)) << "a shell ran the command inside the address";
}

TEST_F(AddressOpenerTest, ARefusedAddressStartsNothingAndIsLogged) {
  LogCapture log;
  LogMute quiet;
  AddressOpener opener(RINGROAD_OPENER_PROBE);
  for (const AddressCase& c : kAddresses) {
    if (c.opens) continue;
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(opener.open(c.address));
  }
  EXPECT_EQ(opener.wait_for_openers(), 0);
  EXPECT_FALSE(fs::exists(out_)) << "the opener program ran";
  // This is the number of rows in kAddresses with opens set to false, so it has to change when a
  // refused row is added or removed.
  EXPECT_EQ(log.count("address opener: refused"), 21);
  // The refused newline address is logged on one line, its newline written out.
  EXPECT_TRUE(log.contains("https://example.org/\\x0Ahttps://evil.example"));
}

TEST_F(AddressOpenerTest, AMissingOpenerProgramIsAnErrorNotACrash) {
  LogCapture log;
  LogMute quiet;
  // SetUp has just emptied the folder, so this path can't exist.
  AddressOpener opener((folder_ / "no-such-opener").string());
  // The address is a good one, so the false result comes from the failed start. The log tells the
  // two kinds of failure apart.
  EXPECT_FALSE(opener.open("https://example.org/terms"));
  EXPECT_TRUE(log.contains(LogLevel::error, "cannot start"));
}

}  // namespace
}  // namespace rr
