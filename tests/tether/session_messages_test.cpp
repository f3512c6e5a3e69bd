// The session messages and their frames: every type round-trips, the
// decoder's detail texts for each broken layout, the senders' limits
// (a Text of 65518 bytes fits a frame with its tag, 65519 does not), and
// frames over a stream socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tether/files/message.h"
#include "tether/noise/frame.h"

namespace quillon::tether {
namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST(SessionMessages, EveryTypeRoundTripsAtItsOffsets) {
  DoneMsg done{7, {}};
  for (size_t i = 0; i < 32; ++i) done.digest[i] = static_cast<uint8_t>(i);
  const TetherMessage all[] = {PingMsg{0x0102030405060708}, PongMsg{9},       TextMsg{"héllo"},
                               OfferMsg{5, 1 << 20, kOfferFlagArchive, "a.zip"}, ChunkMsg{5, std::string("\0x", 2)},
                               done,                        ResultMsg{5, 4},  CancelMsg{5}};
  for (const auto& m : all) {
    auto enc = tether_message_encode(m);
    ASSERT_TRUE(enc.ok());
    auto dec = tether_message_decode(*enc);
    ASSERT_TRUE(dec.ok()) << dec.error();
    EXPECT_EQ(dec->index(), m.index());
    EXPECT_EQ(*tether_message_encode(*dec), *enc);
  }
  EXPECT_EQ(*tether_message_encode(PingMsg{0x0102030405060708}), bytes({1, 1, 2, 3, 4, 5, 6, 7, 8}));
  auto offer = *tether_message_encode(OfferMsg{1, 2, 1, "n"});
  EXPECT_EQ(offer, bytes({4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 'n'}));
  EXPECT_EQ(*tether_message_encode(ResultMsg{1, 255}), bytes({7, 0, 0, 0, 0, 0, 0, 0, 1, 255}));
}

TEST(SessionMessages, BrokenLayoutsNameTheirDetail) {
  struct Case {
    std::string in;
    std::string detail;
  };
  const Case cases[] = {
      {"", "empty"},
      {bytes({1, 0, 0, 0, 0, 0, 0, 0}), "bad seq length"},
      {bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "bad seq length"},
      {bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "bad seq length"},
      {bytes({3, 0xff}), "text not utf-8"},
      {std::string(1, 4) + std::string(16, '\0'), "short offer"},
      {std::string(1, 4) + std::string(17, '\0') + "\xc3", "name not utf-8"},
      {std::string(1, 5) + std::string(7, '\0'), "short chunk"},
      {std::string(1, 6) + std::string(39, '\0'), "bad done length"},
      {std::string(1, 6) + std::string(41, '\0'), "bad done length"},
      {std::string(1, 7) + std::string(8, '\0'), "bad result length"},
      {bytes({9}), "unknown type 9"},
      {bytes({0}), "unknown type 0"},
  };
  for (const auto& c : cases) {
    auto r = tether_message_decode(c.in);
    ASSERT_FALSE(r.ok()) << c.detail;
    EXPECT_EQ(r.error(), "malformed frame: " + c.detail);
  }
  // An Offer of 18 bytes carries an empty name; a Chunk of 9 bytes no data.
  auto empty_name = tether_message_decode(std::string(1, 4) + std::string(17, '\0'));
  ASSERT_TRUE(empty_name.ok());
  EXPECT_EQ(std::get<OfferMsg>(*empty_name).name, "");
  EXPECT_TRUE(tether_message_decode(std::string(1, 5) + std::string(8, '\0')).ok());
}

TEST(SessionMessages, SendersLimitsKeepEveryPlaintextInOneFrame) {
  auto text = tether_message_encode(TextMsg{std::string(kMaxTextBytes, 'x')});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->size(), kMaxPlaintextBytes);
  EXPECT_EQ(text->size() + 16, noise::kMaxFramePayload);
  EXPECT_EQ(tether_message_encode(TextMsg{std::string(kMaxTextBytes + 1, 'x')}).error(), "frame too large");
  EXPECT_TRUE(tether_message_encode(ChunkMsg{1, std::string(kMaxChunkBytes, 'x')}).ok());
  EXPECT_EQ(tether_message_encode(ChunkMsg{1, std::string(kMaxChunkBytes + 1, 'x')}).error(), "frame too large");
  EXPECT_TRUE(tether_message_encode(OfferMsg{1, 1, 0, std::string(1024, 'n')}).ok());
  EXPECT_EQ(tether_message_encode(OfferMsg{1, 1, 0, std::string(1025, 'n')}).error(), "frame too large");
}

TEST(SessionFrames, CarryPayloadsUpTo65535BytesOverAStream) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(noise::frame_encode("ab").value(), bytes({0, 2, 'a', 'b'}));
  EXPECT_EQ(noise::frame_encode(std::string(65536, 'x')).error(), "frame too large");
  std::string big(noise::kMaxFramePayload, 'z');
  std::thread writer([&] {
    EXPECT_TRUE(noise::frame_write(sv[0], "").ok());
    EXPECT_TRUE(noise::frame_write(sv[0], big).ok());
    EXPECT_FALSE(noise::frame_write(sv[0], big + "z").ok());
  });
  auto empty = noise::frame_read(sv[1]);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  auto full = noise::frame_read(sv[1]);
  writer.join();
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, big);
  // A stream that ends inside a frame.
  ASSERT_EQ(::write(sv[0], "\x00\x05" "ab", 4), 4);
  ::close(sv[0]);
  EXPECT_EQ(noise::frame_read(sv[1]).error(), "io: closed");
  ::close(sv[1]);
}

}  // namespace
}  // namespace quillon::tether
