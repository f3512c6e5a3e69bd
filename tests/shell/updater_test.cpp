#include <gtest/gtest.h>

#include <map>

#include "clipboard/base64.h"
#include "minisign_signer.h"
#include "shell/minisign.h"
#include "shell/updater.h"

using namespace quillon;
using namespace quillon::shell;
using nlohmann::json;

namespace {

std::string decode(const std::string& b64) {
  auto b = clipboard::base64_decode(b64);
  return std::string(b->begin(), b->end());
}
std::string encode(const std::string& s) { return clipboard::base64_encode(clipboard::Bytes(s.begin(), s.end())); }

// Replaces line `n` (0-based) of a base64 signature file.
std::string with_line(const std::string& sig_b64, size_t n, const std::string& line) {
  std::string file = decode(sig_b64);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t nl = file.find('\n', pos);
    lines.push_back(file.substr(pos, nl - pos));
    pos = nl + 1;
  }
  lines[n] = line;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return encode(out);
}

}  // namespace

TEST(Minisign, VerifiesOnlyTheSignedFileWithTheSigningKey) {
  signing::MinisignSigner signer, other({9, 9, 9, 9, 9, 9, 9, 9}), same_id_other_key;
  auto key = minisign_public_key_parse(signer.public_key_b64());
  ASSERT_TRUE(key.ok()) << key.error();
  const std::string archive = "archive bytes \x01\x02";
  const std::string good = signer.sign_b64(archive);
  std::string sig_line = decode(good).substr(decode(good).find('\n') + 1);
  sig_line = sig_line.substr(0, sig_line.find('\n'));

  struct Case {
    const char* what;
    std::string signature, message, error;
  } cases[] = {
      {"the signed file", good, archive, ""},
      {"the signature file as text", decode(good), archive, ""},
      {"another file", good, archive + "x", "the signature does not match the file"},
      {"another key id", other.sign_b64(archive), archive, "the update was signed with another key"},
      {"same key id, other key", same_id_other_key.sign_b64(archive), archive, "the signature does not match the file"},
      {"a changed trusted comment", with_line(good, 2, "trusted comment: timestamp:1\tfile:evil"), archive,
       "the trusted comment of the signature does not verify"},
      {"not base64", "###", archive, "the signature is not in the minisign format"},
      {"a short signature line", with_line(good, 1, sig_line.substr(0, 20)), archive,
       "the signature is not in the minisign format"},
      {"an empty signature", "", archive, "the signature is not in the minisign format"},
  };
  for (const auto& c : cases) {
    auto r = minisign_verify(*key, c.signature, c.message);
    if (c.error.empty()) EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
    else EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.what;
  }
}

TEST(Minisign, ReadsKeysInEveryFormAndRefusesOthers) {
  signing::MinisignSigner signer;
  std::string file = decode(signer.public_key_b64());
  std::string line = file.substr(file.find('\n') + 1);
  line = line.substr(0, line.find('\n'));
  for (const std::string& form : {signer.public_key_b64(), file, line})
    EXPECT_TRUE(minisign_public_key_parse(form).ok()) << form;
  for (const std::string& bad : {std::string(""), std::string("abc"), encode("untrusted comment: x\nAAAA\n"),
                                 line.substr(4)})
    EXPECT_FALSE(minisign_public_key_parse(bad).ok()) << bad;
}

namespace {

struct FakeServer {
  std::map<std::string, FetchedBody> bodies;
  std::vector<std::string> asked;
  UpdateFetch fetch() {
    return [this](const std::string& url) -> core::Result<FetchedBody> {
      asked.push_back(url);
      auto it = bodies.find(url);
      if (it == bodies.end()) return core::err("connection refused");
      return it->second;
    };
  }
};

json manifest(const std::string& version, const std::string& url, const std::string& signature) {
  return json{{"version", version},
              {"notes", "Fixes"},
              {"pub_date", "2025-01-01T00:00:00Z"},
              {"platforms", {{kUpdateTarget, {{"url", url}, {"signature", signature}}}}}};
}

constexpr const char* kFirst = "https://one.example/latest-macos.json";
constexpr const char* kSecond = "https://two.example/latest-macos.json";
constexpr const char* kArchive = "https://two.example/quillon-1.0.5.tar.gz";

}  // namespace

TEST(Updater, ChecksTheEndpointsInOrderAndRemembersANewerUpdate) {
  signing::MinisignSigner signer;
  FakeServer server;
  server.bodies[kFirst] = {404, "missing"};
  server.bodies[kSecond] = {200, manifest("v1.0.5", kArchive, signer.sign_b64("x")).dump()};
  Updater up([&] { return UpdaterConfig{{kFirst, kSecond}, signer.public_key_b64(), "1.0.4"}; }, server.fetch());
  auto found = up.check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.0.5");
  auto j = update_metadata_json(**found);
  EXPECT_EQ(j["currentVersion"], "1.0.4");
  EXPECT_EQ(j["body"], "Fixes");
  EXPECT_EQ(server.asked, (std::vector<std::string>{kFirst, kSecond}));

  struct Case {
    const char* what;
    json manifest;
    bool newer;
  } cases[] = {{"the same version", manifest("1.0.4", kArchive, "s"), false},
               {"an older version", manifest("0.9.9", kArchive, "s"), false}};
  for (const auto& c : cases) {
    server.bodies[kSecond] = {200, c.manifest.dump()};
    auto r = up.check();
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_EQ(r->has_value(), c.newer) << c.what;
  }
  // No endpoint answers a usable manifest: the error names the last reason.
  server.bodies[kSecond] = {200, json{{"version", "2.0.0"}, {"platforms", json::object()}}.dump()};
  auto none = up.check();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), std::string(kNoValidManifest) + ": the platform `darwin-x86_64` was not found in the release JSON");
  server.bodies.clear();
  EXPECT_EQ(up.check().error(), kNoValidManifest);
}

TEST(Updater, DownloadsOnlyAValidlySignedArchiveAndNeverInstallsHere) {
  signing::MinisignSigner signer, stranger({7, 7, 7, 7, 7, 7, 7, 7});
  const std::string archive(150 * 1024, 'q');
  struct Case {
    const char* what;
    std::string url, signature, error;
  } cases[] = {
      {"signed with the configured key", kArchive, signer.sign_b64(archive), ""},
      {"signed with another key", kArchive, stranger.sign_b64(archive),
       "The update's signature is not valid: the update was signed with another key"},
      {"signed for other bytes", kArchive, signer.sign_b64(archive + "!"),
       "The update's signature is not valid: the signature does not match the file"},
      {"a plain http address", "http://two.example/a.tar.gz", signer.sign_b64(archive),
       "The update's download address is refused: it must be https"},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.bodies[kFirst] = {200, manifest("1.1.0", c.url, c.signature).dump()};
    server.bodies[c.url] = {200, archive};
    Updater up([&] { return UpdaterConfig{{kFirst}, signer.public_key_b64(), "1.0.4"}; }, server.fetch());
    auto found = up.check();
    ASSERT_TRUE(found.ok() && found->has_value()) << c.what;
    uint64_t rid = (*found)->rid;
    std::vector<std::pair<std::string, json>> events;
    auto got = up.download(rid, [&](const std::string& e, const json& d) { events.emplace_back(e, d); });
    if (!c.error.empty()) {
      EXPECT_EQ(got.ok() ? "" : got.error(), c.error) << c.what;
      EXPECT_TRUE(events.empty() || events.back().first != "Finished") << c.what;
      EXPECT_EQ(up.install(rid).error(), "The update has not been downloaded") << c.what;
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, archive.size());
    ASSERT_EQ(events.size(), 5u);  // Started, three pieces, Finished
    EXPECT_EQ(events.front().first, "Started");
    EXPECT_EQ(events.front().second["contentLength"], archive.size());
    size_t sum = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i) sum += events[i].second["chunkLength"].get<size_t>();
    EXPECT_EQ(sum, archive.size());
    EXPECT_EQ(events.back().first, "Finished");
    EXPECT_EQ(up.install(rid).error(), kInstallUnsupported);
  }
  Updater empty([] { return UpdaterConfig{}; }, [](const std::string&) -> core::Result<FetchedBody> { return core::err("x"); });
  EXPECT_EQ(empty.download(42, nullptr).error(), "No update with this id; check for updates first");
}
