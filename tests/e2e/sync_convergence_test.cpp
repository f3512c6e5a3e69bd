// Three devices of one account against one local backend, driven over /ipc
// from a seeded random script: snippets, templates and genius snippets
// created, edited and deleted on random devices, each device changing
// settings keys of its own, passes in random order, the three devices
// passing at the same moment, and offline spells (a
// device whose proxy points at a closed port keeps editing and reports its
// changes queued). After two quiet rounds of passes the three devices hold
// the same data, and that data is the model's: every live item with its
// newest edit, no deleted item back, every settings key at its device's last
// value, nothing pending.
//
// CI runs the fixed seeds below; QUILLON_SYNC_SEEDS=<n> runs n more seeds
// drawn from the time (each printed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "signed_in.h"
#include "sync_device.h"
#include "support/http_client.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What each kind is called over /ipc, and where its edited text lives.
struct Kind {
  std::string name, create, update, remove, get_all, arg;
};
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"snippet", "create_snippet", "update_snippet", "delete_snippet", "get_all_snippets", "snippet"},
      {"template", "create_template", "update_template", "delete_template", "get_all_templates", "template"},
      {"genius", "create_genius_snippet", "update_genius_snippet", "delete_genius_snippet",
       "get_all_genius_snippets", "snippet"},
  };
  return k;
}

json create_body(const Kind& k, const std::string& text, const std::string& abbr) {
  if (k.name == "snippet")
    return {{"name", "Item " + abbr}, {"abbreviation", abbr}, {"content", text}, {"tags", json::array()}};
  if (k.name == "template")
    return {{"name", "Item " + abbr},
            {"abbreviation", abbr},
            {"tags", json::array()},
            {"clipboardData", {{"plainText", text}}}};
  return {{"abbreviation", abbr}, {"template", text}, {"tags", json::array()}};
}
json update_body(const Kind& k, const std::string& text) {
  if (k.name == "snippet") return {{"content", text}};
  if (k.name == "template") return {{"clipboardData", {{"plainText", text}}}};
  return {{"template", text}};
}
std::string item_text(const Kind& k, const json& item) {
  if (k.name == "snippet") return item.value("content", "");
  if (k.name == "template") return item["clipboardData"].value("plainText", "");
  return item.value("template", "");
}

// The settings key each device owns.
const char* const kOwnKeys[3] = {"triggerDelay", "maxSuggestions", "minCharsToSuggest"};

using Device = SyncDevice;

struct Model {
  std::map<std::string, std::map<std::string, std::string>> live;  // kind -> id -> text
  std::set<std::string> deleted;
  std::map<std::string, int> settings;  // key -> last value
};

void run_script(uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QUILLON_SYNC_SEEDS runs more)");
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

  TempDir backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  TempDir roots[3];
  std::vector<std::unique_ptr<Device>> dev;
  for (int i = 0; i < 3; ++i) dev.push_back(std::make_unique<Device>(roots[i].path(), (*backend)->url(), i));
  for (auto& d : dev) {
    std::string why;
    ASSERT_TRUE(d->start(why)) << why;
  }
  const DeadPort closed;  // held for the whole run: nobody else can take it
  const uint16_t dead = closed.port();
  Model model;
  int serial = 0;

  auto pass = [&](Device& d) {
    auto r = d.run("sync_now");
    ASSERT_EQ(r.status, 200) << "device " << d.index() << ": " << r.body;
    const auto result = json::parse(r.body);
    if (d.offline()) {
      EXPECT_EQ(result["success"], false) << result.dump();
      EXPECT_NE(result.dump().find("Offline - changes queued"), std::string::npos) << result.dump();
      EXPECT_EQ(d.get("sync_get_status")["isOnline"], false);
    } else {
      EXPECT_EQ(result["errors"], json::array()) << "device " << d.index() << ": " << result.dump();
    }
  };

  // The three devices' "Sync Now" at the same moment.
  auto all_pass_at_once = [&] {
    std::vector<std::thread> threads;
    for (auto& d : dev) threads.emplace_back([&pass, &d] { pass(*d); });
    for (auto& t : threads) t.join();
  };

  // Each pass first: the devices start from one agreed state.
  for (auto& d : dev) pass(*d);

  const int steps = 36;
  for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
    Device& d = *dev[pick(3)];
    const int action = pick(10);
    if (action <= 2) {  // create
      const Kind& k = kinds()[pick(3)];
      const std::string abbr = "zq" + std::to_string(seed % 1000) + "x" + std::to_string(++serial);
      const std::string text = "text " + std::to_string(serial) + " by " + std::to_string(d.index());
      auto r = d.run(k.create, {{k.arg, create_body(k, text, abbr)}});
      ASSERT_EQ(r.status, 200) << r.body;
      model.live[k.name][json::parse(r.body)["id"].get<std::string>()] = text;
    } else if (action <= 4) {  // edit an item this device holds
      const Kind& k = kinds()[pick(3)];
      const json items = d.get(k.get_all);
      if (items.empty()) continue;
      const std::string id = items[pick(static_cast<int>(items.size()))]["id"];
      const std::string text = "edit " + std::to_string(++serial) + " by " + std::to_string(d.index());
      auto r = d.run(k.update, {{"id", id}, {k.arg, update_body(k, text)}});
      ASSERT_EQ(r.status, 200) << r.body;
      if (!model.deleted.contains(id)) model.live[k.name][id] = text;
    } else if (action == 5) {  // delete an item this device holds
      const Kind& k = kinds()[pick(3)];
      const json items = d.get(k.get_all);
      if (items.empty()) continue;
      const std::string id = items[pick(static_cast<int>(items.size()))]["id"];
      auto r = d.run(k.remove, {{"id", id}});
      ASSERT_EQ(r.status, 200) << r.body;
      model.deleted.insert(id);
      model.live[k.name].erase(id);
    } else if (action == 6) {  // this device's own settings key
      json settings = d.get("get_settings");
      const int value = 2 + pick(40) + (d.index() == 0 ? 100 : 0);
      settings[kOwnKeys[d.index()]] = value;
      auto r = d.run("update_settings", {{"settings", settings}});
      ASSERT_EQ(r.status, 200) << r.body;
      model.settings[kOwnKeys[d.index()]] = value;
    } else if (action == 7) {  // going offline or back
      d.set_offline(!d.offline(), dead);
    } else if (action == 8) {
      pass(d);
    } else {
      all_pass_at_once();
    }
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // Back online, then two quiet rounds.
  for (auto& d : dev)
    if (d->offline()) d->set_offline(false, dead);
  for (int round = 0; round < 2; ++round)
    for (auto& d : dev) pass(*d);

  for (auto& d : dev) {
    SCOPED_TRACE("device " + std::to_string(d->index()));
    for (const Kind& k : kinds()) {
      std::map<std::string, std::string> held;
      for (const auto& item : d->get(k.get_all)) held[item["id"].get<std::string>()] = item_text(k, item);
      EXPECT_EQ(held, model.live[k.name]) << k.name;
      for (const auto& [id, text] : held) EXPECT_FALSE(model.deleted.contains(id)) << "deleted " << k.name << " back: " << id;
    }
    const json settings = d->get("get_settings");
    for (const auto& [key, value] : model.settings) EXPECT_EQ(settings[key], value) << key;
    EXPECT_EQ(d->get("sync_get_status")["pendingChanges"], 0);
  }
  if (::testing::Test::HasFailure())
    for (auto& d : dev) std::cerr << "--- device " << d->index() << " ---\n" << d->log() << "\n";
  for (auto& d : dev) d->stop();
}

}  // namespace

TEST(SyncConvergence, ThreeDevicesAgreeWithTheModelAfterARandomScript) {
  std::vector<uint32_t> seeds = {11, 2026};
  if (const char* more = std::getenv("QUILLON_SYNC_SEEDS")) {
    const int n = std::atoi(more);
    std::mt19937 r(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int i = 0; i < n; ++i) seeds.push_back(r());
  }
  for (uint32_t seed : seeds) {
    std::cerr << "[convergence] seed " << seed << "\n";
    run_script(seed);
    if (::testing::Test::HasFailure()) break;
  }
}

// An item one device deletes while another edits it, all three devices
// passing at once each time: after quiet rounds no device holds it, for each
// of the list kinds.
TEST(SyncConvergence, ADeletionSticksWhenThreeDevicesPassAtOnce) {
  TempDir backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  TempDir roots[3];
  std::vector<std::unique_ptr<Device>> dev;
  for (int i = 0; i < 3; ++i) dev.push_back(std::make_unique<Device>(roots[i].path(), (*backend)->url(), i));
  for (auto& d : dev) {
    std::string why;
    ASSERT_TRUE(d->start(why)) << why;
  }
  auto pass = [](Device& d) {
    auto r = d.run("sync_now");
    ASSERT_EQ(r.status, 200) << r.body;
  };
  auto all_at_once = [&] {
    std::vector<std::thread> threads;
    for (auto& d : dev) threads.emplace_back([&pass, &d] { pass(*d); });
    for (auto& t : threads) t.join();
  };
  auto ids_on = [](Device& d, const Kind& k) {
    std::set<std::string> ids;
    for (const auto& item : d.get(k.get_all)) ids.insert(item["id"].get<std::string>());
    return ids;
  };
  int serial = 0;
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.name);
    auto create = [&](Device& d) {
      const std::string abbr = "zt" + std::to_string(++serial);
      auto r = d.run(k.create, {{k.arg, create_body(k, "text " + abbr, abbr)}});
      EXPECT_EQ(r.status, 200) << r.body;
      return r.status == 200 ? json::parse(r.body)["id"].get<std::string>() : std::string();
    };
    const std::string h9 = create(*dev[0]);
    const std::string other = create(*dev[1]);
    (void)create(*dev[1]);
    all_at_once();
    for (auto& d : dev) pass(*d);  // every device holds h9
    ASSERT_TRUE(ids_on(*dev[1], k).contains(h9));
    ASSERT_EQ(dev[1]->run(k.remove, {{"id", h9}}).status, 200);
    ASSERT_EQ(dev[0]->run(k.update, {{"id", h9}, {k.arg, update_body(k, "edited by 0")}}).status, 200);
    all_at_once();
    for (int round = 0; round < 2; ++round)
      for (auto& d : dev) pass(*d);
    for (auto& d : dev) {
      const auto ids = ids_on(*d, k);
      EXPECT_FALSE(ids.contains(h9)) << "device " << d->index();
      EXPECT_TRUE(ids.contains(other)) << "device " << d->index();
    }
  }
  if (::testing::Test::HasFailure())
    for (auto& d : dev) std::cerr << "--- device " << d->index() << " ---\n" << d->log() << "\n";
  for (auto& d : dev) d->stop();
}

// A note and then its deletion carried from one device to another by
// "Sync Now" on each.
TEST(SyncConvergence, ANoteAndItsDeletionReachTheOtherDevice) {
  TempDir backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  TempDir roots[2];
  Device a(roots[0].path(), (*backend)->url(), 0), b(roots[1].path(), (*backend)->url(), 1);
  for (Device* d : {&a, &b}) {
    std::string why;
    ASSERT_TRUE(d->start(why)) << why;
    ASSERT_TRUE(eventually([&] { return d->get("zcrypt_status")["available"] == true; }, std::chrono::seconds(10)))
        << "the notes key on device " << d->index();
  }
  auto notes_of = [](Device& d) {
    std::map<std::string, std::string> out;
    for (const auto& n : d.get("notes_get_all"))
      if (n["noteKind"] == "normal") out[n["id"].get<std::string>()] = n["content"].get<std::string>();
    return out;
  };
  auto sync = [](Device& d) {
    auto r = d.run("sync_now");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["errors"], json::array()) << "device " << d.index() << ": " << r.body;
  };

  auto created = a.run("notes_create", {{"note", {{"title", "Trip"}, {"content", "pack the bags"}}}});
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = json::parse(created.body)["id"];
  sync(a);
  sync(b);
  EXPECT_EQ(notes_of(b), (std::map<std::string, std::string>{{id, "pack the bags"}}));

  ASSERT_EQ(a.run("notes_delete", {{"id", id}}).status, 200);
  sync(a);
  sync(b);
  EXPECT_TRUE(notes_of(b).empty());
  // Neither side brings it back.
  sync(b);
  sync(a);
  EXPECT_TRUE(notes_of(a).empty());
  EXPECT_TRUE(notes_of(b).empty());
  if (::testing::Test::HasFailure())
    for (Device* d : {&a, &b}) std::cerr << "--- device " << d->index() << " ---\n" << d->log() << "\n";
  a.stop();
  b.stop();
}

// An image pasted into a note on one device reaches the other: the image
// sync worker uploads it after the save, the note comes with a sync pass,
// and the other device's prefetch brings the sealed image down.
TEST(SyncConvergence, AnImagePastedOnOneDeviceShowsOnTheOtherAfterItsPrefetch) {
  TempDir backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  TempDir roots[2];
  Device a(roots[0].path(), (*backend)->url(), 0), b(roots[1].path(), (*backend)->url(), 1);
  for (Device* d : {&a, &b}) {
    std::string why;
    ASSERT_TRUE(d->start(why)) << why;
    ASSERT_TRUE(eventually([&] { return d->get("zcrypt_status")["available"] == true; }, std::chrono::seconds(10)))
        << "the notes key on device " << d->index();
  }
  auto sync = [](Device& d) {
    auto r = d.run("sync_now");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["errors"], json::array()) << "device " << d.index() << ": " << r.body;
  };

  auto created = a.run("notes_create", {{"note", {{"title", "Photos"}, {"content", "the view"}}}});
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string note_id = json::parse(created.body)["id"];
  // A PNG signature and enough bytes to count as an image.
  const std::string png_b64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  auto saved = a.run("notes_img_save", {{"noteId", note_id}, {"pngB64", png_b64}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string image_id = json::parse(saved.body)["id"];
  ASSERT_TRUE(a.run("notes_update", {{"id", note_id}, {"note", {{"content", "the view [[img:" + image_id + "]]"}}}}).status ==
              200);
  const fs::path a_sidecar = roots[0].path() / "quillex" / "notes_images_sync.json";
  ASSERT_TRUE(eventually([&] { return fs::exists(a_sidecar) && read_file(a_sidecar).find(image_id) != std::string::npos; },
                         std::chrono::seconds(20)))
      << "device 0 uploads the image after its save";
  sync(a);
  sync(b);
  auto listed = b.get("notes_get_all");
  bool has = false;
  for (const auto& n : listed)
    if (n["id"] == note_id && n["content"].get<std::string>().find(image_id) != std::string::npos) has = true;
  ASSERT_TRUE(has) << listed.dump();
  const fs::path b_file = roots[1].path() / "quillex" / "notes_assets" / (image_id + ".zimg");
  EXPECT_FALSE(fs::exists(b_file));

  EXPECT_EQ(b.run("notes_img_prefetch", {{"noteId", note_id}}).body, "null");
  EXPECT_TRUE(eventually([&] { return fs::exists(b_file); }, std::chrono::seconds(20))) << "the prefetch brings it down";
  EXPECT_EQ(read_file(b_file).substr(0, 4), "ZIMG") << "sealed on the other device too";
  auto read = b.run("notes_img_read", {{"imageId", image_id}});
  EXPECT_EQ(read.body, "\"" + png_b64 + "\"");
  if (::testing::Test::HasFailure())
    for (Device* d : {&a, &b}) std::cerr << "--- device " << d->index() << " ---\n" << d->log() << "\n";
  a.stop();
  b.stop();
}
