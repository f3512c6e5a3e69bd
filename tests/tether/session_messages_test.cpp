// The session messages and their frames: every type round-trips, the
// decoder's detail texts for each broken layout, the senders' limits
// (a Text of 65518 bytes fits a frame with its tag, 65519 does not), frames
// over a stream socket (read one by one and through the reader's buffer),
// and a direct-session connection's bytes on the wire.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "tether/files/message.h"
#include "tether/lan/connection.h"
#include "tether/noise/frame.h"
#include "tether/noise/handshake.h"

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
  // Appending keeps what the buffer held and adds the same bytes.
  for (const auto& m : all) {
    std::string out = "hd";
    ASSERT_TRUE(tether_message_encode_append(m, out).ok());
    EXPECT_EQ(out, "hd" + *tether_message_encode(m));
  }
  std::string out = "hd";
  EXPECT_EQ(tether_message_encode_append(ChunkMsg{1, std::string(kMaxChunkBytes + 1, 'x')}, out).error(),
            "frame too large");
  EXPECT_EQ(out, "hd");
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

// Frames of every size from empty to the largest, sent in pieces that cut
// headers and payloads anywhere, come out of the reader whole and in order,
// more of them than its buffer holds at once.
TEST(SessionFrames, TheReaderReassemblesFramesCutAnywhere) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const size_t sizes[] = {0, 1, 2, 65535, 65534, 3, 61465, 65535, 65535, 65535, 65535, 65535, 0, 7, 40000};
  std::string stream;
  std::vector<std::string> payloads;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string p(sizes[i], '\0');
    for (size_t j = 0; j < p.size(); ++j) p[j] = static_cast<char>(j * 7 + i);
    stream += *noise::frame_encode(p);
    payloads.push_back(std::move(p));
  }
  std::thread writer([&] {
    // Pieces of 1, 3, 1000 and 70000 bytes in turn.
    const size_t pieces[] = {1, 3, 1000, 70000};
    for (size_t at = 0, i = 0; at < stream.size(); ++i) {
      const size_t n = std::min(pieces[i % std::size(pieces)], stream.size() - at);
      ASSERT_EQ(::write(sv[0], stream.data() + at, n), static_cast<ssize_t>(n));
      at += n;
    }
    // Then a frame the stream ends inside of.
    ASSERT_EQ(::write(sv[0], "\x00\x05" "ab", 4), 4);
    ::close(sv[0]);
  });
  noise::FrameReader in(sv[1]);
  for (size_t i = 0; i < payloads.size(); ++i) {
    auto f = in.next();
    ASSERT_TRUE(f.ok()) << i << ": " << f.error();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->data()), f->size()), payloads[i]) << "frame " << i;
  }
  EXPECT_EQ(in.next().error(), "io: closed");
  writer.join();
  ::close(sv[1]);
}

// Two connections of one handshake over a socket pair, with a copy of the
// sender's transport to say what must travel.
struct ConnectionPair {
  int sv[2] = {-1, -1};
  int read_fd[2] = {-1, -1};
  noise::Transport reference;  // the dialer's transport as it started
  std::unique_ptr<LanConnection> dialer, acceptor;

  ConnectionPair() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const auto protocol = *noise::protocol_from_name(noise::kProtocolIK);
    const auto i_keys = *noise::dh_generate(), r_keys = *noise::dh_generate();
    auto i = noise::HandshakeState::create({protocol, noise::Role::Initiator, {}, i_keys, r_keys.public_key});
    auto r = noise::HandshakeState::create({protocol, noise::Role::Responder, {}, r_keys, std::nullopt});
    (void)r->read_message(*i->write_message({}));
    (void)i->read_message(*r->write_message({}));
    reference = *i->split();
    for (int k = 0; k < 2; ++k) read_fd[k] = ::dup(sv[k]);
    dialer = std::make_unique<LanConnection>(
        LanConnection::Init{"bbbbbb", "kb", 1, *i->split(), "127.0.0.1:1", 1, sv[0], LanConnection::Via::Dialed});
    acceptor = std::make_unique<LanConnection>(
        LanConnection::Init{"aaaaaa", "ka", 1, *r->split(), "127.0.0.1:2", 1, sv[1], LanConnection::Via::Accepted});
  }
  ~ConnectionPair() {
    dialer.reset();
    acceptor.reset();
    ::close(read_fd[0]);
    ::close(read_fd[1]);
  }
};

// What a connection writes is, byte for byte, the frame of the Noise
// transport message of the encoded message, nonce after nonce; the other
// side reads each message back, and an altered frame fails to open.
TEST(SessionConnection, WritesEachMessageAsItsNoiseFrameAndReadsItBack) {
  ConnectionPair c;
  DoneMsg done{7, {}};
  done.digest[31] = 9;
  const TetherMessage all[] = {PingMsg{1},  TextMsg{std::string(kMaxTextBytes, 't')},
                               OfferMsg{5, 1 << 20, 0, "a.bin"},  ChunkMsg{5, std::string(kMaxChunkBytes, 'c')},
                               ChunkMsg{5, ""}, done, ResultMsg{5, 0}, CancelMsg{5}, PongMsg{2}};
  noise::FrameReader in(c.read_fd[1]);
  for (const auto& m : all) {
    std::thread writer([&] { EXPECT_TRUE(c.dialer->send(m).ok()); });
    const std::string plain = *tether_message_encode(m);
    auto sealed = c.reference.send.encrypt_with_ad({}, crypto::as_bytes(plain));
    ASSERT_TRUE(sealed.ok());
    const std::string expected = *noise::frame_encode(crypto::as_text(*sealed));
    std::string wire(expected.size(), '\0');
    size_t got = 0;
    while (got < wire.size()) {
      ssize_t r = ::recv(c.read_fd[1], wire.data() + got, wire.size() - got, 0);
      ASSERT_GT(r, 0);
      got += static_cast<size_t>(r);
    }
    writer.join();
    EXPECT_EQ(wire, expected) << "message type " << m.index();
    // The same bytes, read by the other side's reader.
    ASSERT_EQ(::write(c.sv[0], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    auto back = c.acceptor->read_message(in);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*tether_message_encode(*back), plain);
  }
  // The acceptor's answer, altered on the way: it does not open.
  std::thread writer([&] { EXPECT_TRUE(c.acceptor->send(PongMsg{3}).ok()); });
  noise::FrameReader back_in(c.read_fd[0]);
  auto frame = back_in.next();
  writer.join();
  ASSERT_TRUE(frame.ok());
  (*frame)[0] ^= 1;
  EXPECT_EQ(c.dialer->open(*frame).error(), "noise: decrypt failed");
  EXPECT_EQ(std::count(frame->begin(), frame->end(), 0), static_cast<std::ptrdiff_t>(frame->size()))
      << "nothing of an unauthentic message stays";
}

}  // namespace
}  // namespace quillon::tether
