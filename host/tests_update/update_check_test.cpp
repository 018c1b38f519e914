// The update check against a loopback server: scripted replies, each with
// the status, message and flags it must leave; time-outs on the run loop's
// injected clock, never on wall time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "host/DialogGlue.h"
#include "host/Globals.h"
#include "host/UpdateCheck.h"
#include "host/tests_update/LoopbackServer.h"
#include "platform/mac/CurlReadStream.h"
#include "platform/mac/ReadStream.h"
#include "platform/mac/RunLoop.h"

namespace {

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
// One chunk with its length in hex: the 14 bytes of "newversion: 3;" are announced as "e". The
// closing zero chunk is left to the caller, so a reply can stay open across a hold.
std::string Chunk(const std::string& s) {
  char len[16];
  std::snprintf(len, sizeof len, "%zx", s.size());
  return std::string(len) + "\r\n" + s + "\r\n";
}
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
std::string Redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}

// Counts the calls that refresh the new-version button; SetUp sets it back to 0.
int gNotices = 0;

// Puts the update check on the real HTTP stream but on a clock that moves only when a test moves
// it. The check keeps its state in globals, so each test starts from known values and takes its
// hooks out again afterwards.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mac::SetHttpStreamFactory(&mac::CreateCurlReadStream);
    // The clock reads a member of this fixture, so TearDown has to remove it before the fixture
    // goes.
    mac::RunLoop::Main().SetClock([this] { return now_; });
    DialogGlue glue;
    glue.hideShowNewVersion = [] { ++gNotices; };
    SetDialogGlue(glue);
    gNotices = 0;
    // 7 and 9 are markers that the scripted answers do not use for these flags: finding them
    // afterwards means the flag was left alone.
    NewVersionAvailable = 7;
    NewPresetsAvailable = 9;
    DownloadStatus = 0;
    DownloadMessage[0] = 0;
    _UsePPC = 0;
  }
  void TearDown() override {
    // Stops first, so that no request is still running when the clock, the glue and the stream
    // factory are taken away.
    ClickStopConnect();
    SetUpdateServiceBase(nullptr);
    SetDialogGlue(DialogGlue());
    mac::RunLoop::Main().SetClock(nullptr);
    mac::SetHttpStreamFactory(nullptr);
  }
  // Runs the loop until `done` or 10 real seconds.
  template <class F>
  bool Pump(F done) {
    // Real time only bounds a test that hangs; the request's own time-out follows now_.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      mac::RunLoop::Main().RunOnce(0.005);
    }
    return true;
  }
  // The global stream is null when no request is running, so this also holds before the first one
  // starts.
  bool Finished() { return readStreamRef == nullptr; }
  void Start(const LoopbackServer& server) {
    SetUpdateServiceBase(server.base().c_str());
    CHECKUPDATES();
    // A failed assertion here leaves only Start; the test itself goes on.
    ASSERT_NE(readStreamRef, nullptr);
  }
  // Seconds, as the time-out tests add them.
  double now_ = 1000.0;
};

// One script for the server, with a reply for each connection, and the globals it must leave
// behind.
struct ReplyCase {
  const char* name;
  std::vector<Reply> replies;
  int32_t status;
  uint8_t newVersion, newPresets;
};

TEST_F(UpdateCheckTest, ScriptedRepliesGiveTheirStatusAndFlags) {
  using S = ReplyStep;
  // Filler that takes the body just past 0x100000 bytes. That answer must end as a full buffer
  // with neither flag parsed, though it holds both keys.
  const std::string big(0x100000 + 10 - 16, 'x');
  std::vector<Reply> six;
  // Seven redirects stand before the real answer. A client that followed them all would read
  // version 1; the case expects a stream error and untouched flags.
  for (int i = 0; i < 7; ++i) six.push_back({{S::Send, Redirect("/r" + std::to_string(i))}});
  six.push_back({{S::Send, Ok("newversion: 1;")}});
  // The last two numbers are the flags. A key that is absent keeps its marker, as in "one
  // redirect", where the version stays 7. A key without a colon or a value gives 0. Numbers are
  // held to a byte: 300 nines give 255 and -4 gives 0. A 404 completes but its body is not used,
  // and a body of 14 bytes where 100 were promised is a stream error.
  const ReplyCase cases[] = {
      {"content-length", {{{S::Send, Ok("newversion: 1; newpresets: 2;")}}}, kDownloadComplete, 1, 2},
      {"chunked",
       {{{S::Send, kChunkedHead + Chunk("newversion: 3;") + Chunk(" newpresets:4") + "0\r\n\r\n"}}},
       kDownloadComplete, 3, 4},
      {"one redirect", {{{S::Send, Redirect("/final")}}, {{S::Send, Ok("newpresets : 5;")}}}, kDownloadComplete, 7, 5},
      {"six redirects", six, kDownloadStreamError, 7, 9},
      {"1 MiB + 10 bytes", {{{S::Send, Ok("newversion: 1;" + big + "newpresets: 1;" + "xx")}}}, kDownloadBufferFull, 7, 9},
      {"404", {{{S::Send, "HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nnewversion: 1;"}}}, kDownloadComplete, 7, 9},
      {"no colon", {{{S::Send, Ok("newversion; newpresets: 1")}}}, kDownloadComplete, 0, 1},
      {"300 digits", {{{S::Send, Ok("newversion: " + std::string(300, '9') + ";newpresets:-4;")}}}, kDownloadComplete, 255, 0},
      {"key without value", {{{S::Send, Ok("newversion:;")}}}, kDownloadComplete, 0, 9},
      {"cut short", {{{S::Send, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nnewversion: 1;"}}}, kDownloadStreamError, 7, 9},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture runs SetUp once per test, so each further case has to put the markers and the
    // notice count back itself.
    SetUp();
    LoopbackServer server(c.replies);
    Start(server);
    ASSERT_TRUE(Pump([&] { return Finished(); }));
    EXPECT_EQ(DownloadStatus, c.status);
    EXPECT_EQ(NewVersionAvailable, c.newVersion);
    EXPECT_EQ(NewPresetsAvailable, c.newPresets);
    EXPECT_EQ(gNotices, 1);  // the button is refreshed whatever came
    // The answer's buffer must be given up at the end, whether the request succeeded or failed.
    EXPECT_EQ(FromURL, nullptr);
    EXPECT_EQ(_LaunchCheckUpdates, 0);
  }
}

TEST_F(UpdateCheckTest, HeldConnectionTimesOutOnTheInjectedClock) {
  LoopbackServer server({{{ReplyStep::Hold, ""}}});
  Start(server);
  // The clock may move only once the server holds the request; before that the test would not be
  // timing a silent server.
  ASSERT_TRUE(Pump([&] { return server.holds() == 1; }));
  // Just short of the limit: 14.9 s leaves the request alive, and the next 0.1 s brings it to 15 s
  // and ends it.
  now_ += 14.9;
  mac::RunLoop::Main().RunOnce(0.05);
  EXPECT_FALSE(Finished());
  now_ += 0.1;
  ASSERT_TRUE(Pump([&] { return Finished(); }));
  EXPECT_EQ(DownloadStatus, kDownloadTimeOut);
  EXPECT_STREQ(DownloadMessage, "Server request time out");
  EXPECT_EQ(NewVersionAvailable, 7);
  EXPECT_EQ(gNotices, 1);
}

TEST_F(UpdateCheckTest, DataEveryTenSecondsReArmsTheTimeOut) {
  using S = ReplyStep;
  LoopbackServer server({{{S::Send, kChunkedHead + Chunk("newversion:")}, {S::Hold, ""},
                          {S::Send, Chunk(" 2")}, {S::Hold, ""},
                          {S::Send, Chunk(";newpre")}, {S::Hold, ""},
                          {S::Send, Chunk("sets: 6;") + "0\r\n\r\n"}}});
  Start(server);
  // Bytes received before each hold: "newversion:" is 11, " 2" makes 13 and ";newpre" makes 20.
  // The second key is split between two chunks, so the flags come out right only if the text is
  // parsed as a whole.
  size_t expected[] = {11, 13, 20};
  for (int i = 0; i < 3; ++i) {
    // Waits for the chunk to arrive before moving the clock; otherwise the 10 s could be added to
    // the previous wait and pass the limit.
    ASSERT_TRUE(Pump([&] { return FromURLPtr && size_t(FromURLPtr - FromURL) == expected[i]; })) << i;
    now_ += 10;  // 30 s in all: only a re-armed timer lets it live
    // One turn of the loop gives a timer that is due the chance to fire before the check.
    mac::RunLoop::Main().RunOnce(0);
    ASSERT_FALSE(Finished()) << i;
    server.Release();
  }
  ASSERT_TRUE(Pump([&] { return Finished(); }));
  EXPECT_EQ(DownloadStatus, kDownloadComplete);
  EXPECT_EQ(NewVersionAvailable, 2);
  EXPECT_EQ(NewPresetsAvailable, 6);
}

TEST_F(UpdateCheckTest, RefusedPortIsAStreamError) {
  // Set by hand, since Start needs a running server.
  SetUpdateServiceBase(("http://127.0.0.1:" + std::to_string(RefusedPort())).c_str());
  CHECKUPDATES();
  ASSERT_TRUE(Pump([&] { return Finished(); }));
  EXPECT_EQ(DownloadStatus, kDownloadStreamError);
  EXPECT_STREQ(DownloadMessage, "kCFStreamEventErrorOccurred. Try to switch off FireWall!");
  EXPECT_EQ(NewVersionAvailable, 7);
}

TEST_F(UpdateCheckTest, StopAbandonsTheRequestAndKeepsTheFlags) {
  LoopbackServer server({{{ReplyStep::Send, kChunkedHead + Chunk("newversion: 1;")}, {ReplyStep::Hold, ""}}});
  Start(server);
  // Waits until part of the answer is stored. The text already holds a whole "newversion: 1;", so
  // a version still at 7 shows that stopping drops it unparsed.
  ASSERT_TRUE(Pump([&] { return FromURLPtr && FromURLPtr != FromURL; }));
  ClickStopConnect();  // also what the dialog does when it closes
  EXPECT_TRUE(Finished());
  EXPECT_EQ(DownloadStatus, kDownloadStopped);
  EXPECT_EQ(NewVersionAvailable, 7);
  EXPECT_EQ(FromURL, nullptr);
  server.Release();
}

TEST_F(UpdateCheckTest, RestartWhileRunningParsesTheNewAnswer) {
  using S = ReplyStep;
  LoopbackServer server({{{S::Hold, ""}}, {{S::Send, Ok("newversion: 4;")}}});
  Start(server);
  ASSERT_TRUE(Pump([&] { return server.holds() == 1; }));
  // Started while the first request is still held. That one never sends a byte, so version 4 can
  // only come from the second connection.
  CHECKUPDATES();  // the server answers the second connection once the first is let go
  server.Release();
  ASSERT_TRUE(Pump([&] { return Finished(); }));
  EXPECT_EQ(DownloadStatus, kDownloadComplete);
  EXPECT_EQ(NewVersionAvailable, 4);
}

TEST_F(UpdateCheckTest, AutomaticCheckOncePerLoad) {
  // A second reply is ready, so a repeated check would be answered and counted instead of failing
  // in some other way.
  LoopbackServer server({{{ReplyStep::Send, Ok("newversion: 1;")}}, {{ReplyStep::Send, Ok("newversion: 1;")}}});
  SetUpdateServiceBase(server.base().c_str());
  _NotAlreadyCheckUpdates = 0;
  LayersInit();
  ASSERT_TRUE(Pump([&] { return Finished(); }));
  LayersInit();
  // Looked at before the loop runs: a second check would have set the stream by now.
  EXPECT_TRUE(Finished());
  // Gives a stray connection time to reach the server before they are counted.
  for (int i = 0; i < 20; ++i) mac::RunLoop::Main().RunOnce(0.005);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(NewVersionAvailable, 1);
}

TEST_F(UpdateCheckTest, NoServiceConfiguredSendsNothing) {
  SetUpdateServiceBase("");
  char url[kRequestCapacity];
  PrepareRequest(url);
  EXPECT_STREQ(url, "");
  CHECKUPDATES();
  // The loop has not run since the call, so this means that no stream was left open, not that one
  // ended.
  EXPECT_TRUE(Finished());
  EXPECT_EQ(FromURL, nullptr);
  EXPECT_EQ(_LaunchCheckUpdates, 0);
}

TEST_F(UpdateCheckTest, RequestUrlForEachSystem) {
  // This base ends in a slash while the server's own base does not; both must give a single slash
  // before the path.
  SetUpdateServiceBase("http://updates.example/");
  char url[kRequestCapacity];
  const char* path = "http://updates.example/RegServer/updates/tesserlacepsd/getupdates.php?request=checkupdates";
  _UsePPC = 0;
  PrepareRequest(url);
  // The dot in the version is sent as %2E. Comparing the whole text matters for the system name,
  // because "Mac" is also the start of "MacI" and "MacP".
  EXPECT_EQ(std::string(url), std::string(path) + "&sys=CS5x64&vers=m1%2E5&os=MacI");
  _UsePPC = 255;
  PrepareRequest(url);
  EXPECT_EQ(std::string(url), std::string(path) + "&sys=CS5x64&vers=m1%2E5&os=Mac");
  _UsePPC = 1;
  PrepareRequest(url);
  EXPECT_NE(std::string(url).find("&os=MacP"), std::string::npos);
  _UsePPC = 0;
}

TEST_F(UpdateCheckTest, RequestGoesToTheServiceWithItsQuery) {
  LoopbackServer server({{{ReplyStep::Send, Ok("")}}});
  Start(server);
  ASSERT_TRUE(Pump([&] { return Finished(); }));
  // One entry per connection, so this also shows that the request was sent once.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /RegServer/updates/tesserlacepsd/getupdates.php?request=checkupdates&sys=CS5x64&vers=m1%2E5&os=MacI "
            "HTTP/1.1");
}

// The parser is fed every kind of text: it never reads outside the answer
// and always leaves byte flags.
TEST(UpdateAnswerParser, SeededMutationsAreHandled) {
  // A fixed seed makes a failing text come back on the next run.
  std::mt19937 rng(1234);
  const char* seeds[] = {"newversion: 1; newpresets: 0;", "newversion;", "newpresets:   999999999999999999;",
                         "newversion", ":::;;;"};
  const char alphabet[] = "newvrsiopt: ;0123456789-+\n";
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[i % 5];
    for (int m = rng() % 8; m > 0; --m) {
      // The position may be the end of the text, which is right for an insertion but leaves
      // nothing to erase.
      size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 3) {
        // The size less one keeps the closing zero of the alphabet out of the text.
        case 0: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 1: if (at < s.size()) s.erase(at, 1); break;
        default: s.insert(at, s.substr(0, rng() % (s.size() + 1))); break;
      }
    }
    // The parser gets no length, so the copy needs its own terminator.
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    // Raised by hand so that the check below proves the parser lowered it.
    _LaunchCheckUpdates = 1;
    PostProcessUPDATES(buf.data());
    ASSERT_EQ(_LaunchCheckUpdates, 0);
  }
}

}  // namespace

#ifdef __clang__
// libFuzzer entry (build this file without gtest_main, with -fsanitize=fuzzer).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> buf(data, data + size);
  // Marks the end for the parser, and gives even an empty input one readable byte.
  buf.push_back(0);
  _LaunchCheckUpdates = 1;
  PostProcessUPDATES(buf.data());
  return 0;
}
#endif
