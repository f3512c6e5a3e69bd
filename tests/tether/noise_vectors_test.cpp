// The Noise code against the published test vectors of two generators, for
// the two protocols tether speaks: every handshake message byte for byte
// from both sides (ephemeral keys as the vectors fix them), the handshake
// hash where given, and the transport messages after it (IK alternating
// direction, K one-way from the initiator). A missing vector file fails.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tether/noise/handshake.h"

namespace quillon::tether::noise {
namespace {

struct Message {
  Bytes payload;
  Bytes ciphertext;
};

struct Vector {
  std::string protocol;
  Bytes prologue;
  Key init_static{}, resp_static{};
  Key init_ephemeral{}, resp_ephemeral{};
  std::optional<Bytes> handshake_hash;
  std::vector<Message> messages;
  // After the handshake of a one-way pattern: every message from the
  // initiator (false: the generator alternates as for two-way patterns).
  bool one_way_transport = true;
};

Bytes unhex(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

Key key_of(const std::string& hex) {
  Key k{};
  Bytes b = unhex(hex);
  EXPECT_EQ(b.size(), 32u) << hex;
  std::copy(b.begin(), b.begin() + std::min<size_t>(b.size(), 32), k.begin());
  return k;
}

std::optional<std::string> read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool wanted(const std::string& name) { return name == kProtocolIK || name == kProtocolK; }

std::vector<Vector> cacophony(const std::string& text) {
  std::vector<Vector> out;
  const auto doc = nlohmann::json::parse(text);
  for (const auto& v : doc.at("vectors")) {
    if (!wanted(v.value("protocol_name", ""))) continue;
    Vector x;
    x.protocol = v["protocol_name"].get<std::string>();
    EXPECT_EQ(v.value("init_prologue", ""), v.value("resp_prologue", ""));
    x.prologue = unhex(v.value("init_prologue", ""));
    auto text = [](const nlohmann::json& j) { return j.get<std::string>(); };
    x.init_static = key_of(text(v.at("init_static")));
    x.resp_static = key_of(text(v.at("resp_static")));
    x.init_ephemeral = key_of(text(v.at("init_ephemeral")));
    if (v.contains("resp_ephemeral")) x.resp_ephemeral = key_of(text(v["resp_ephemeral"]));
    x.handshake_hash = unhex(text(v.at("handshake_hash")));
    for (const auto& m : v.at("messages")) x.messages.push_back({unhex(text(m.at("payload"))), unhex(text(m.at("ciphertext")))});
    out.push_back(std::move(x));
  }
  return out;
}

// key=value lines, one blank-line-separated block per vector.
std::vector<Vector> flynn(const std::string& text) {
  std::vector<Vector> out;
  std::istringstream in(text);
  std::map<std::string, std::string> block;
  auto flush = [&] {
    if (!block.empty() && wanted(block["handshake"])) {
      Vector x;
      x.protocol = block["handshake"];
      x.prologue = unhex(block["prologue"]);
      x.init_static = key_of(block.at("init_static"));
      x.resp_static = key_of(block.at("resp_static"));
      x.init_ephemeral = key_of(block.at("gen_init_ephemeral"));
      x.resp_ephemeral = key_of(block.at("gen_resp_ephemeral"));
      x.one_way_transport = false;
      for (int i = 0; block.contains("msg_" + std::to_string(i) + "_ciphertext"); ++i) {
        const std::string p = "msg_" + std::to_string(i) + "_";
        x.messages.push_back({unhex(block[p + "payload"]), unhex(block[p + "ciphertext"])});
      }
      out.push_back(std::move(x));
    }
    block.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      flush();
      continue;
    }
    auto eq = line.find('=');
    if (eq != std::string::npos) block[line.substr(0, eq)] = line.substr(eq + 1);
  }
  flush();
  return out;
}

KeyPair pair_of(const Key& priv) {
  auto kp = dh_from_private(priv);
  EXPECT_TRUE(kp.ok());
  return kp.ok() ? *kp : KeyPair{};
}

// Runs one vector through both sides and compares every message; without
// the handshake hash kept, the messages are the same and only the hash is
// missing.
void run(const Vector& v, bool keep_hash) {
  SCOPED_TRACE(v.protocol + (keep_hash ? "" : ", handshake hash not kept"));
  auto protocol = protocol_from_name(v.protocol);
  ASSERT_TRUE(protocol.ok());
  const KeyPair is = pair_of(v.init_static), rs = pair_of(v.resp_static);
  auto init = HandshakeState::create({*protocol, Role::Initiator, v.prologue, is, rs.public_key, keep_hash});
  std::optional<Key> resp_remote;
  if (protocol->pattern == Pattern::K) resp_remote = is.public_key;
  auto resp = HandshakeState::create({*protocol, Role::Responder, v.prologue, rs, resp_remote, keep_hash});
  ASSERT_TRUE(init.ok() && resp.ok());
  init->use_ephemeral_for_testing(pair_of(v.init_ephemeral));
  if (protocol->pattern == Pattern::IK) resp->use_ephemeral_for_testing(pair_of(v.resp_ephemeral));

  size_t i = 0;
  for (; !init->finished(); ++i) {
    ASSERT_LT(i, v.messages.size());
    const auto& m = v.messages[i];
    HandshakeState& writer = init->my_turn() ? *init : *resp;
    HandshakeState& reader = init->my_turn() ? *resp : *init;
    auto sent = writer.write_message(m.payload);
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_EQ(*sent, m.ciphertext) << "handshake message " << i;
    auto got = reader.read_message(*sent);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, m.payload);
  }
  ASSERT_TRUE(resp->finished());
  auto hi = init->handshake_hash(), hr = resp->handshake_hash();
  if (keep_hash) {
    ASSERT_TRUE(hi.ok() && hr.ok());
    EXPECT_EQ(*hi, *hr);
    if (v.handshake_hash) {
      EXPECT_EQ(Bytes(hi->begin(), hi->end()), *v.handshake_hash);
    }
  } else {
    EXPECT_FALSE(hi.ok());
    EXPECT_FALSE(hr.ok());
  }
  EXPECT_EQ(resp->remote_static(), std::optional<Key>(is.public_key));

  auto ti = init->split();
  auto tr = resp->split();
  ASSERT_TRUE(ti.ok() && tr.ok());
  const bool one_way = protocol->pattern == Pattern::K && v.one_way_transport;
  for (size_t n = 0; i < v.messages.size(); ++i, ++n) {
    const auto& m = v.messages[i];
    const bool from_initiator = one_way || n % 2 == 0;
    Transport& sender = from_initiator ? *ti : *tr;
    Transport& receiver = from_initiator ? *tr : *ti;
    auto sealed = sender.send.encrypt_with_ad({}, m.payload);
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(*sealed, m.ciphertext) << "transport message " << i;
    auto opened = receiver.receive.decrypt_with_ad({}, *sealed);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, m.payload);
  }
}

void run_file(const char* path, std::vector<Vector> (*parse)(const std::string&), size_t at_least) {
  auto text = read_all(path);
  ASSERT_TRUE(text.has_value()) << "the vector file is missing: " << path;
  auto vectors = parse(*text);
  std::map<std::string, size_t> seen;
  for (const auto& v : vectors) {
    ++seen[v.protocol];
    run(v, true);
    run(v, false);
  }
  EXPECT_GE(seen[std::string(kProtocolIK)], at_least);
  EXPECT_GE(seen[std::string(kProtocolK)], at_least);
}

TEST(NoiseVectors, Cacophony) { run_file(QUILLON_CACOPHONY_VECTORS, cacophony, 1); }

TEST(NoiseVectors, DebianFlynnNoise) { run_file(QUILLON_FLYNN_VECTORS, flynn, 4); }

TEST(Noise, AlteredMessageFailsAndEndsTheHandshake) {
  auto protocol = *protocol_from_name(kProtocolIK);
  auto is = *dh_generate(), rs = *dh_generate();
  auto init = HandshakeState::create({protocol, Role::Initiator, {}, is, rs.public_key});
  auto resp = HandshakeState::create({protocol, Role::Responder, {}, rs, std::nullopt});
  auto first = init->write_message(crypto::as_bytes("hello"));
  ASSERT_TRUE(first.ok());
  Bytes tampered = *first;
  tampered.back() ^= 1;
  EXPECT_FALSE(resp->read_message(tampered).ok());
  EXPECT_FALSE(resp->read_message(*first).ok()) << "a failed handshake stays failed";
  EXPECT_EQ(protocol_from_name("Noise_XX_25519_ChaChaPoly_BLAKE2s").error(),
            "unsupported protocol Noise_XX_25519_ChaChaPoly_BLAKE2s");
  EXPECT_FALSE(HandshakeState::create({protocol, Role::Initiator, {}, is, std::nullopt}).ok());
}

}  // namespace
}  // namespace quillon::tether::noise
