// Merging two copies of a synced kind: the item-list rule, the tombstone
// exemptions and expiry, each kind's merge through its store's reader and
// writer, and the stripping of tombstoned items.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include <gtest/gtest.h>

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "didivovuv_hotswaps/hotswap_data.h"
#include "focus/focus_profile.h"
#include "monitor/monitor_profile.h"
#include "genius/genius_data.h"
#include "lib/wiring.h"
#include "settings/list_stores/chords_store.h"
#include "snippets/snippet_data.h"
#include "unprotected_passwords/unprotected_password.h"
#include "zcrypt/key_slot.h"
#include "sync/kind_merge.h"
#include "sync/list_merge.h"
#include "sync/updated_at.h"
#include "sync_fixture.h"

namespace quillon::sync {
namespace {

using K = SyncFileType;
using Json = nlohmann::ordered_json;

core::JsonValue item(const std::string& id, const std::string& updated, const std::string& title = "") {
  nlohmann::json j = {{"id", id}, {"updatedAt", updated}};
  if (!title.empty()) j["title"] = title;
  return core::from_nlohmann(j);
}

std::string titles(const std::vector<const core::JsonValue*>& items) {
  std::string out;
  for (const auto* i : items)
    out += std::string(json_item_text(*i, "id")) + "=" + std::string(json_item_text(*i, "title")) + " ";
  return out;
}

class MergeTest : public SyncDataTest {
 protected:
  void SetUp() override {
    SyncDataTest::SetUp();
    lib::wire_sync();
  }
};

TEST_F(MergeTest, ListsMergeByIdNewerWinsTombstonesBeatEdits) {
  struct Case {
    const char* what;
    std::vector<core::JsonValue> local, cloud;
    IdSet local_ids, cloud_ids;
    std::string result;
    ListMergeCounts counts;
  } cases[] = {
      {"one side only, both kept", {item("a", "1", "L")}, {item("b", "1", "C")}, {}, {}, "a=L b=C ", {1, 1, 0}},
      {"newer cloud wins", {item("a", "2026-03-01T10:00:00+00:00", "L")},
       {item("a", "2026-03-01T10:00:01+00:00", "C")}, {}, {}, "a=C ", {0, 0, 1}},
      {"equal texts keep local", {item("a", "t", "L")}, {item("a", "t", "C")}, {}, {}, "a=L ", {0, 0, 1}},
      {"bytes, not instants: '.' sorts before 'Z'", {item("a", "2026-03-01T10:00:00.000Z", "L")},
       {item("a", "2026-03-01T10:00:00Z", "C")}, {}, {}, "a=C ", {0, 0, 1}},
      {"an undated item loses", {core::from_nlohmann({{"id", "a"}, {"title", "L"}})}, {item("a", "0", "C")}, {}, {},
       "a=C ", {0, 0, 1}},
      {"a local tombstone beats a newer cloud edit", {}, {item("a", "9", "C")}, {"a"}, {}, "", {0, 0, 0}},
      {"a cloud tombstone removes a local item", {item("a", "9", "L"), item("b", "1", "L")}, {}, {}, {"a"}, "b=L ",
       {1, 0, 0}},
      {"a repeated local id keeps its later item", {item("a", "1", "x"), item("a", "1", "y")}, {}, {}, {}, "a=y ",
       {1, 0, 0}},
  };
  for (const auto& c : cases) {
    auto r = merge_lists_by_id(c.local, c.cloud, c.local_ids, c.cloud_ids);
    EXPECT_EQ(titles(r.items), c.result) << c.what;
    EXPECT_EQ(r.counts, c.counts) << c.what;
  }
}

// The list merge as it was first written (a hash map of each side's ids,
// json_item_text for every look), kept to compare the indexed one with.
ListMergeResult reference_merge(const std::vector<core::JsonValue>& local, const std::vector<core::JsonValue>& cloud,
                                const IdSet& local_tombstones, const IdSet& cloud_tombstones) {
  auto index_by_id = [](const std::vector<core::JsonValue>& items) {
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < items.size(); ++i) index.insert_or_assign(json_item_text(items[i], "id"), i);
    return index;
  };
  const auto local_index = index_by_id(local), cloud_index = index_by_id(cloud);
  auto tombstoned = [&](std::string_view id) { return local_tombstones.contains(id) || cloud_tombstones.contains(id); };
  ListMergeResult out;
  for (size_t i = 0; i < local.size(); ++i) {
    const std::string_view id = json_item_text(local[i], "id");
    if (local_index.at(id) != i || tombstoned(id)) continue;
    auto c = cloud_index.find(id);
    if (c == cloud_index.end()) {
      out.items.push_back(&local[i]);
      ++out.counts.only_local;
      continue;
    }
    const auto& cloud_item = cloud[c->second];
    const bool cloud_newer = json_item_text(cloud_item, "updatedAt") > json_item_text(local[i], "updatedAt");
    out.items.push_back(cloud_newer ? &cloud_item : &local[i]);
    ++out.counts.both;
  }
  for (size_t i = 0; i < cloud.size(); ++i) {
    const std::string_view id = json_item_text(cloud[i], "id");
    if (cloud_index.at(id) != i || local_index.contains(id) || tombstoned(id)) continue;
    out.items.push_back(&cloud[i]);
    ++out.counts.only_cloud;
  }
  return out;
}

// Random lists over a few ids: repeated ids, repeated "id" and "updatedAt"
// keys, ids and times that are not texts or are missing, items that are no
// objects, tombstones on either side. Each merge must pick the same items,
// in the same order, with the same counts, as the reference.
TEST_F(MergeTest, ListsMergeLikeTheReferenceOverRandomLists) {
  std::mt19937 rng(85);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "f", "g", "h", "", "snippet-1", "snippet-10"};
  const std::vector<std::string> times = {"", "1", "2", "2026-03-01T10:00:00+00:00", "2026-03-01T10:00:00.5+00:00",
                                          "2026-03-01T10:00:00Z"};
  auto text = [](const std::string& t) {
    core::JsonValue v;
    v.kind = core::JsonValue::Kind::String;
    v.text = t;
    return v;
  };
  auto some_value = [&](const std::vector<std::string>& pool) {
    core::JsonValue v;
    switch (pick(8)) {
      case 0: v.kind = core::JsonValue::Kind::Unsigned; v.uint = 7; return v;
      case 1: return v;  // null
      default: return text(pool[pick(pool.size())]);
    }
  };
  int serial = 0;
  auto random_item = [&](const char* side) {
    core::JsonValue item;
    if (pick(20) == 0) return text("not an object");
    if (pick(20) == 0) {
      item.kind = core::JsonValue::Kind::Array;
      item.items.push_back(text(ids[pick(ids.size())]));
      return item;
    }
    item.kind = core::JsonValue::Kind::Object;
    std::vector<core::JsonMember> members;
    members.push_back({"title", 0, text(side + std::to_string(serial++))});
    if (pick(10) != 0) members.push_back({"id", 0, some_value(ids)});
    if (pick(10) != 0) members.push_back({"updatedAt", 0, some_value(times)});
    if (pick(8) == 0) members.push_back({"id", 0, some_value(ids)});
    if (pick(8) == 0) members.push_back({"updatedAt", 0, some_value(times)});
    if (pick(3) == 0) members.push_back({"content", 0, text("x")});
    std::shuffle(members.begin(), members.end(), rng);
    item.members = std::move(members);
    return item;
  };
  auto random_ids = [&] {
    IdSet out;
    for (const auto& id : ids)
      if (pick(6) == 0) out.insert(id);
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<core::JsonValue> local, cloud;
    for (size_t n = pick(round % 10 == 0 ? 200 : 14); n > 0; --n) local.push_back(random_item("L"));
    for (size_t n = pick(round % 10 == 0 ? 200 : 14); n > 0; --n) cloud.push_back(random_item("C"));
    const IdSet local_ids = pick(2) ? random_ids() : IdSet{}, cloud_ids = pick(2) ? random_ids() : IdSet{};
    const auto expected = reference_merge(local, cloud, local_ids, cloud_ids);
    const auto merged = merge_lists_by_id(local, cloud, local_ids, cloud_ids);
    const auto indexed = merge_lists_by_id(local, ListIndex(local), cloud, ListIndex(cloud), local_ids, cloud_ids);
    ASSERT_EQ(titles(merged.items), titles(expected.items)) << "round " << round;
    ASSERT_TRUE(merged.items == expected.items) << "round " << round;
    ASSERT_EQ(merged.counts, expected.counts) << "round " << round;
    ASSERT_TRUE(indexed.items == expected.items) << "round " << round;
    ASSERT_EQ(indexed.counts, expected.counts) << "round " << round;
  }
}

TEST_F(MergeTest, ExemptionsAndExpiry) {
  EXPECT_EQ(tombstone_ids_without_stash({"__system_stashed__", "x"}), (IdSet{"x"}));
  EXPECT_EQ(tombstone_ids_without_stash({"x"}), (IdSet{"x"}));
  EXPECT_EQ(tombstone_ids_without_system_chords({"system:madness-toggle", "x"}, "local"), (IdSet{"x"}));
  EXPECT_EQ(log_count("WARN", "sync", "chords merge: ignoring local tombstone for system chord system:madness-toggle"), 1);

  // The clock at 2026-04-01T00:00:00Z: the cutoff is 2026-03-02T00:00:00+00:00.
  clock_->set_utc(core::WallTime{} + std::chrono::seconds(1'775'001'600));
  std::vector<Tombstone> list = {{"a", "2026-03-02T00:00:00+00:00", "Notes"},
                                 {"b", "2026-03-02T00:00:00.500+00:00", "Notes"},
                                 {"c", "", "Notes"},
                                 {"d", "2026-03-30T00:00:00+00:00", "Notes"}};
  tombstones_prune_expired(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");
  EXPECT_EQ(list[1].id, "d");
}


std::string snippet(const std::string& id, const std::string& content, const std::string& updated,
                    const std::string& folder = "") {
  nlohmann::json j = {{"id", id},          {"name", id},       {"abbreviation", "ab" + id},
                      {"content", content}, {"tags", nlohmann::json::array()}, {"createdAt", "t"},
                      {"updatedAt", updated}, {"useCount", 0}};
  if (!folder.empty()) j["folderId"] = folder;
  return j.dump();
}

std::string folder_json(const std::string& id) {
  return nlohmann::json({{"id", id}, {"name", id}, {"createdAt", "t"}, {"updatedAt", "t"}}).dump();
}

TEST_F(MergeTest, SnippetsKeepTheStashFolderAndTheLocalSettings) {
  const std::string local = R"({"snippets":[)" + snippet("s1", "local", "1") + R"(],"folders":[],)" +
                            R"("settings":{"uiLanguage":"de"}})";
  const std::string cloud = R"({"snippets":[)" + snippet("s1", "cloud", "2") + "," +
                            snippet("s2", "stashed", "1", "__system_stashed__") + R"(],"folders":[)" +
                            folder_json("__system_stashed__") + R"(],"settings":{"uiLanguage":"fr"},"ownerId":"u1"})";
  auto r = sync_merge_all(K::Snippets, local, cloud, {"__system_stashed__", "s2"}, {});
  ASSERT_TRUE(r.ok()) << r.error();
  auto doc = nlohmann::json::parse(r->text);
  ASSERT_EQ(doc["snippets"].size(), 1u);
  EXPECT_EQ(doc["snippets"][0]["content"], "cloud");
  ASSERT_EQ(doc["folders"].size(), 1u);
  EXPECT_EQ(doc["folders"][0]["id"], "__system_stashed__");
  EXPECT_EQ(doc["settings"]["uiLanguage"], "de");
  EXPECT_EQ(doc["ownerId"], "u1");
  EXPECT_EQ(r->counts, (ListMergeCounts{0, 0, 1}));
  EXPECT_TRUE(r->text.starts_with("{\n  \"snippets\": ["));
}

TEST_F(MergeTest, GeniusDropsATombstonedStashFolder) {
  const std::string doc = R"({"snippets":[],"folders":[)" + folder_json("__system_stashed__") + "]}";
  auto r = sync_merge_all(K::GeniusSnippets, doc, doc, {"__system_stashed__"}, {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(nlohmann::json::parse(r->text).contains("folders"), false);
}


std::string chord(const std::string& id, const std::string& updated, const std::string& label) {
  return nlohmann::json({{"id", id}, {"keys", {"a", "b"}}, {"action", {{"type", "toggle_madness"}}},
                         {"label", label}, {"updatedAt", updated}})
      .dump();
}

// A merge writes the kind's own form: the text is what the store's writer
// makes of it, whether lists come out empty, appear on one side only, or the
// owner comes from the cloud.
TEST_F(MergeTest, MergedTextIsTheStoreWritersOwn) {
  auto snippets_form = [](const std::string& t) {
    auto d = snippets::snippet_data_from_text(t);
    return d ? snippets::snippet_data_to_text(*d) : "unreadable: " + d.error();
  };
  auto genius_form = [](const std::string& t) {
    auto d = genius::genius_data_from_json_str(t);
    return d ? genius::genius_data_to_pretty_json(*d) : "unreadable: " + d.error();
  };
  auto chords_form = [](const std::string& t) {
    using Traits = settings::ListStoreTraits<settings::Chord>;
    auto d = Traits::parse(t);
    return d ? Traits::serialize(*d) : "unreadable: " + d.error();
  };
  auto focus_form = [](const std::string& t) {
    auto d = focus::focus_data_from_json(t);
    return d ? focus::focus_data_to_pretty_json(*d) : "unreadable: " + d.error();
  };
  auto monitors_form = [](const std::string& t) {
    auto d = monitor::monitor_profile_data_parse(t);
    return d ? monitor::monitor_profile_data_serialize(*d) : "unreadable: " + d.error();
  };
  auto hotswaps_form = [](const std::string& t) {
    auto d = didivovuv_hotswaps::hotswap_data_from_text(t);
    return d ? didivovuv_hotswaps::hotswap_data_serialize(*d) : "unreadable: " + d.error();
  };
  const std::string s1 = snippet("s1", "x", "1"), s2 = snippet("s2", "y", "2"), f1 = folder_json("f1");
  struct Case {
    const char* what;
    K kind;
    std::string local, cloud;
    IdSet cloud_tombstones;
    std::function<std::string(const std::string&)> form;
  } cases[] = {
      {"both lists keep items", K::Snippets, R"({"snippets":[)" + s1 + R"(],"folders":[)" + f1 + R"(],"settings":{}})",
       R"({"snippets":[)" + s2 + R"(],"settings":{}})", {}, snippets_form},
      {"every list comes out empty", K::Snippets,
       R"({"snippets":[)" + s1 + R"(],"folders":[)" + f1 + R"(],"settings":{}})", R"({"snippets":[],"settings":{}})",
       {"s1", "f1"}, snippets_form},
      {"folders only in the cloud", K::Snippets, R"({"snippets":[)" + s1 + R"(],"settings":{}})",
       R"({"snippets":[],"folders":[)" + f1 + R"(],"settings":{}})", {}, snippets_form},
      {"no genius snippets on either side", K::GeniusSnippets, R"({"snippets":[],"folders":[)" + f1 + "]}",
       R"({"snippets":[],"folders":[)" + folder_json("f2") + "]}", {}, genius_form},
      {"the owner from the cloud", K::Chords, R"({"chords":[)" + chord("c1", "1", "a") + "]}",
       R"({"chords":[],"ownerId":"u9"})", {}, chords_form},
      {"focus profiles of two devices", K::FocusProfiles,
       R"({"profiles":[{"id":"s1","name":"Deep","deviceId":"d1","updatedAt":"1"}]})",
       R"({"profiles":[{"id":"p2","name":"Calls","deviceId":"d2","blockScreen":true,"updatedAt":"1"}]})", {},
       focus_form},
      {"monitor profiles of two machines with the connection settings", K::MonitorProfiles,
       R"({"profiles":[{"id":"s1","name":"Desk","deviceId":"d1","monitors":[{"devicePath":"p","deviceName":"display-1","active":true,"savedWidth":2880}],"createdAt":"1","updatedAt":"1"}],"sshEnabled":true,"sshHost":"mac.local","sshPort":2222})",
       R"({"profiles":[{"id":"m2","name":"Sofa","deviceId":"d2","monitors":[],"showInRadial":false,"createdAt":"1","updatedAt":"1","sshOnApply":""}]})",
       {}, monitors_form},
      {"hotswaps, one removed by a tombstone", K::DidivovuvHotswaps,
       R"({"hotswaps":[{"id":"s1","trigger":"teh","swaps":[{"replacement":"the"}],"updatedAt":"1"}]})",
       R"({"hotswaps":[{"id":"h2","trigger":"adn","matchMode":"included","updatedAt":"2"}],"ownerId":"u1"})",
       {"s1"}, hotswaps_form},
  };
  for (const auto& c : cases) {
    auto r = sync_merge_all(c.kind, c.local, c.cloud, {}, c.cloud_tombstones);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(r->text, c.form(r->text)) << c.what;
    auto stripped = sync_apply_merged(c.kind, c.local, {"s1", "f1", "c1"});
    ASSERT_TRUE(stripped.ok()) << c.what << ": " << stripped.error();
    EXPECT_EQ(*stripped, c.form(*stripped)) << c.what;
  }
}

TEST_F(MergeTest, ChordsIgnoreSystemTombstonesAndTolerateMissingTimes) {
  const std::string local = R"({"chords":[)" + chord("system:mouse-gestures", "1", "L") + "," +
                            R"({"id":"c1","keys":["x"],"action":{"type":"toggle_madness"},"label":"undated"}]})";
  const std::string cloud = R"({"chords":[)" + chord("system:mouse-gestures", "2", "C") + "," +
                            chord("c1", "1", "dated") + R"(],"ownerId":"u2"})";
  auto r = sync_merge_all(K::Chords, local, cloud, {}, {"system:mouse-gestures"});
  ASSERT_TRUE(r.ok()) << r.error();
  auto doc = nlohmann::json::parse(r->text);
  ASSERT_EQ(doc["chords"].size(), 2u) << r->text;
  EXPECT_EQ(doc["chords"][0]["label"], "C");
  EXPECT_EQ(doc["chords"][1]["label"], "dated");
  EXPECT_EQ(doc["ownerId"], "u2");
  EXPECT_EQ(log_count("WARN", "sync", "chords merge: ignoring cloud tombstone for system chord system:mouse-gestures"),
            1);
}

TEST_F(MergeTest, KindsMergedElsewhereAndUnreadableCopies) {
  for (auto kind : {K::Settings, K::Vault, K::VaultConfig}) {
    auto r = sync_merge_all(kind, "not json", "{}", {}, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->text, "not json");
    EXPECT_EQ(r->counts, ListMergeCounts{});
  }
  const std::string good = R"({"templates":[]})";
  auto local_bad = sync_merge_all(K::Templates, "{", good, {}, {});
  ASSERT_FALSE(local_bad.ok());
  EXPECT_TRUE(local_bad.error().starts_with("Failed to parse local templates: ")) << local_bad.error();
  auto cloud_bad = sync_merge_all(K::Templates, good, R"({"templates":[{"id":"x"}]})", {}, {});
  ASSERT_FALSE(cloud_bad.ok());
  EXPECT_TRUE(cloud_bad.error().starts_with("Failed to parse cloud templates: ")) << cloud_bad.error();
  // The library's documents are read with their own reader too.
  auto papers = sync_merge_all(K::Papers, R"({"papers":[{"id":"x"}]})", R"({"papers":[]})", {}, {});
  ASSERT_FALSE(papers.ok());
  EXPECT_TRUE(papers.error().starts_with("Failed to parse local papers: ")) << papers.error();
}

TEST_F(MergeTest, NotesMergeByIdWithTheirFoldersAndTheStoresForm) {
  auto note = [](const char* id, const char* title, const char* at) {
    return std::string(R"({"id":")") + id + R"(","title":")" + title + R"(","content":"","createdAt":"t","updatedAt":")" +
           at + R"("})";
  };
  const std::string local = R"({"notes":[)" + note("a", "old", "2026-01-01T00:00:00+00:00") + "," +
                            note("gone", "x", "2026-01-01T00:00:00+00:00") + R"(],"ownerId":"u1"})";
  const std::string cloud = R"({"notes":[)" + note("a", "new", "2026-02-01T00:00:00+00:00") + "," +
                            note("b", "other", "2026-01-01T00:00:00+00:00") +
                            R"(],"folders":[{"id":"f","name":"F","createdAt":"t","updatedAt":"t"}]})";
  auto merged = sync_merge_all(K::Notes, local, cloud, {"gone"}, {});
  ASSERT_TRUE(merged.ok()) << merged.error();
  auto doc = nlohmann::json::parse(merged->text);
  ASSERT_EQ(doc["notes"].size(), 2u);
  EXPECT_EQ(doc["notes"][0]["title"], "new");
  EXPECT_EQ(doc["notes"][0]["noteKind"], "normal") << "written in the store's own form";
  EXPECT_EQ(doc["folders"][0]["id"], "f");
  EXPECT_EQ(doc["ownerId"], "u1");
  EXPECT_TRUE(merged->text.starts_with("{\n  \"notes\""));
}

TEST_F(MergeTest, ApplyMergedStripsTombstonedItems) {
  const std::string chords = R"({"chords":[)" + chord("c1", "1", "a") + "," + chord("c2", "1", "b") + "]}";
  auto same = sync_apply_merged(K::Chords, chords, {});
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(*same, chords);  // byte for byte, not re-indented
  auto stripped = sync_apply_merged(K::Chords, chords, {"c1"});
  ASSERT_TRUE(stripped.ok()) << stripped.error();
  auto doc = nlohmann::json::parse(*stripped);
  ASSERT_EQ(doc["chords"].size(), 1u);
  EXPECT_EQ(doc["chords"][0]["id"], "c2");
  EXPECT_TRUE(stripped->starts_with("{\n  \"chords\""));

  const std::string snippets = R"({"snippets":[)" + snippet("s1", "x", "1", "f1") + R"(],"folders":[)" +
                               folder_json("f1") + R"(],"settings":{}})";
  auto s = sync_apply_merged(K::Snippets, snippets, {"s1", "f1"});
  ASSERT_TRUE(s.ok()) << s.error();
  auto sdoc = nlohmann::json::parse(*s);
  EXPECT_TRUE(sdoc["snippets"].empty());
  EXPECT_EQ(sdoc["folders"].size(), 1u);

  EXPECT_EQ(sync_apply_merged(K::Settings, "anything", {"x"}).value(), "anything");
  auto bad = sync_apply_merged(K::Chords, "{", {"x"});
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("Failed to parse chords: ")) << bad.error();
  EXPECT_EQ(sync_apply_merged(K::Chords, "{", {}).value(), "{");
}

// A copy in the store's own form stands for itself; one in another form is
// rewritten: either way the merge and the strip come out the same.
TEST_F(MergeTest, SnippetCopiesMergeAlikeWhateverTheirLayout) {
  auto store_form = [](const std::string& t) {
    auto d = snippets::snippet_data_from_text(t);
    return d ? snippets::snippet_data_to_text(*d) : "unreadable: " + d.error();
  };
  const std::string local = R"({"snippets":[)" + snippet("s1", "local", "1") + "," + snippet("s3", "mine", "1") +
                            R"(],"folders":[)" + folder_json("f1") + R"(],"settings":{"uiLanguage":"de"}})";
  const std::string cloud = R"({"snippets":[)" + snippet("s1", "cloud", "2") + "," + snippet("s2", "theirs", "1") +
                            R"(],"settings":{},"ownerId":"u1"})";
  auto other = sync_merge_all(K::Snippets, local, cloud, {}, {"s3"});
  auto own = sync_merge_all(K::Snippets, store_form(local), store_form(cloud), {}, {"s3"});
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own->text, other->text);
  EXPECT_EQ(own->text, store_form(own->text));
  EXPECT_EQ(own->counts, other->counts);
  EXPECT_EQ(nlohmann::json::parse(own->text)["snippets"][0]["content"], "cloud");
  auto stripped_other = sync_apply_merged(K::Snippets, local, {"s1"});
  auto stripped_own = sync_apply_merged(K::Snippets, store_form(local), {"s1"});
  ASSERT_TRUE(stripped_own.ok()) << stripped_own.error();
  EXPECT_EQ(stripped_own.value(), stripped_other.value());
  EXPECT_EQ(nlohmann::json::parse(stripped_own.value())["snippets"].size(), 1u);
}

// Copies of thousands of snippets (their lists written in parts side by
// side) in both layouts: the merge and the strip give the store's own text
// of the records merged by id, and the counts of that merge.
TEST_F(MergeTest, LargeCopiesMergeLikeTheirRecordsMergedById) {
  auto store_form = [](const std::string& t) {
    auto d = snippets::snippet_data_from_text(t);
    return d ? snippets::snippet_data_to_text(*d) : "unreadable: " + d.error();
  };
  std::mt19937 rng(10000);
  std::string local = R"({"snippets":[)", cloud = R"({"snippets":[)";
  IdSet local_ids, cloud_ids;
  for (int i = 0; i < 9000; ++i) {
    const std::string id = "snippet-" + std::to_string(i);
    const int shape = static_cast<int>(rng() % 10);
    const bool in_local = shape != 0, in_cloud = shape != 1;
    if (in_local) local += (local.back() == '[' ? "" : ",") + snippet(id, "local " + id, std::to_string(rng() % 3));
    if (in_cloud) cloud += (cloud.back() == '[' ? "" : ",") + snippet(id, "cloud " + id, std::to_string(rng() % 3));
    if (rng() % 50 == 0) (rng() % 2 ? local_ids : cloud_ids).insert(id);
  }
  local += R"(],"folders":[],"settings":{"uiLanguage":"de"}})";
  cloud += R"(],"folders":[],"settings":{},"ownerId":"u1"})";

  // The same merge on the records.
  auto l = snippets::snippet_data_from_text(local), c = snippets::snippet_data_from_text(cloud);
  ASSERT_TRUE(l.ok() && c.ok());
  std::map<std::string_view, const snippets::Snippet*> cloud_by_id;
  for (const auto& s : c->snippets) cloud_by_id[s.id] = &s;
  auto tombstoned = [&](std::string_view id) { return local_ids.contains(id) || cloud_ids.contains(id); };
  snippets::SnippetData expected = *l;
  expected.snippets.clear();
  expected.ownerId = c->ownerId;
  ListMergeCounts counts;
  std::set<std::string_view> local_all;
  for (const auto& s : l->snippets) local_all.insert(s.id);
  for (const auto& s : l->snippets) {
    if (tombstoned(s.id)) continue;
    auto it = cloud_by_id.find(s.id);
    if (it == cloud_by_id.end()) {
      ++counts.only_local;
      expected.snippets.push_back(s);
    } else {
      ++counts.both;
      expected.snippets.push_back(it->second->updatedAt > s.updatedAt ? *it->second : s);
    }
  }
  for (const auto& s : c->snippets) {
    if (tombstoned(s.id) || local_all.contains(s.id)) continue;
    ++counts.only_cloud;
    expected.snippets.push_back(s);
  }
  const std::string expected_text = snippets::snippet_data_to_text(expected);
  snippets::SnippetData stripped_expected = *l;
  std::erase_if(stripped_expected.snippets, [&](const snippets::Snippet& s) { return local_ids.contains(s.id); });

  for (bool own : {false, true}) {
    const std::string a = own ? store_form(local) : local, b = own ? store_form(cloud) : cloud;
    auto r = sync_merge_all(K::Snippets, a, b, local_ids, cloud_ids);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->text == expected_text) << (own ? "store's form" : "another program's form");
    EXPECT_EQ(r->counts, counts);
    auto stripped = sync_apply_merged(K::Snippets, a, local_ids);
    ASSERT_TRUE(stripped.ok()) << stripped.error();
    EXPECT_TRUE(*stripped == snippets::snippet_data_to_text(stripped_expected));
  }
}

// A long snippet list in the store's form is read item by item, side by
// side: a copy with one item (or the root) off that form anywhere in the
// list reads as the store's reader reads it, into the writer's text, or fails
// with the reader's message.
TEST_F(MergeTest, LongSnippetListsReadLikeTheStoresReader) {
  std::string other = R"({"snippets":[)";
  for (int i = 0; i < 9000; ++i) {
    const std::string content =
        i % 3 == 0 ? "caf\xC3\xA9 \"quoted\"\n\ttab \\ \xF0\x9F\x98\x80" : "text " + std::to_string(i);
    other += (i ? "," : "") + snippet("snippet-" + std::to_string(i), content, std::to_string(i % 5));
  }
  other += R"(],"folders":[)" + folder_json("f1") + R"(],"settings":{"uiLanguage":"de"}})";
  auto records = snippets::snippet_data_from_text(other);
  ASSERT_TRUE(records.ok()) << records.error();
  const std::string base = snippets::snippet_data_to_text(*records);

  // Each edit is made to the item of the given id.
  auto line_of = [](const std::string& t, size_t at, const std::string& key) {
    const size_t from = t.find("\n      \"" + key + "\"", at);
    return std::pair{from, t.find('\n', from + 1) - from};
  };
  struct Case {
    const char* what;
    int item;
    std::function<void(std::string&, size_t)> edit;  // at the item's "id"
  };
  const Case cases[] = {
      {"as written", 0, [](std::string&, size_t) {}},
      {"a required field missing", 1, [&](std::string& t, size_t at) {
         auto [from, n] = line_of(t, at, "name");
         t.erase(from, n);
       }},
      {"a field repeated", 2500, [](std::string& t, size_t at) { t.insert(t.find('\n', at), "\n      \"name\": \"again\","); }},
      {"an unknown field", 4700, [](std::string& t, size_t at) { t.insert(t.find('\n', at), "\n      \"extra\": [1, {}],"); }},
      {"a defaulted field left out", 8999, [&](std::string& t, size_t at) {
         auto [from, n] = line_of(t, at, "disabled");
         t.erase(from, n);
       }},
      {"fields out of order", 6000, [&](std::string& t, size_t at) {
         auto [from, n] = line_of(t, at, "name");
         const std::string name = t.substr(from, n);
         t.erase(from, n);
         auto [after, m] = line_of(t, at, "abbreviation");
         t.insert(after + m, name);
       }},
      {"escapes the writer does not write", 3000, [](std::string& t, size_t at) {
         t.insert(t.find("\"content\": \"", at) + 12, "\\u00e9\\/");
       }},
      {"an item that is not a record", 5000, [](std::string& t, size_t at) {
         const size_t begin = t.rfind("\n    {", at) + 5, end = t.find("\n    }", at) + 6;
         t.replace(begin, end - begin, "\"x\"");
       }},
      {"a count out of range", 7000, [](std::string& t, size_t at) {
         t.insert(t.find("\"useCount\": ", at) + 12, "-");
       }},
      {"a repeated id", 4000, [](std::string& t, size_t at) { t.replace(at, 17, "\"id\": \"snippet-1\""); }},
      {"an unknown root field", 0, [](std::string& t, size_t) { t.insert(1, "\n  \"extra\": {},"); }},
      {"the list repeated", 0, [](std::string& t, size_t) { t.insert(t.size() - 2, ",\n  \"snippets\": []"); }},
      {"cut off", 8500, [](std::string& t, size_t at) { t.resize(at); }},
  };
  const std::string empty_cloud = R"({"snippets":[],"settings":{}})";
  for (const auto& c : cases) {
    std::string text = base;
    const std::string id = "\"id\": \"snippet-" + std::to_string(c.item) + "\"";
    const size_t at = text.find(id + ",");
    ASSERT_NE(at, std::string::npos) << c.what;
    c.edit(text, at);
    auto reader = snippets::snippet_data_from_text(text);
    auto stripped = sync_apply_merged(K::Snippets, text, {"snippet-7"});
    auto merged = sync_merge_all(K::Snippets, text, empty_cloud, {}, {});
    auto as_cloud = sync_merge_all(K::Snippets, empty_cloud, text, {}, {});
    if (!reader) {
      ASSERT_FALSE(stripped.ok()) << c.what;
      EXPECT_EQ(stripped.error(), "Failed to parse snippets: " + reader.error()) << c.what;
      ASSERT_FALSE(merged.ok()) << c.what;
      EXPECT_EQ(merged.error(), "Failed to parse local snippets: " + reader.error()) << c.what;
      ASSERT_FALSE(as_cloud.ok()) << c.what;
      EXPECT_EQ(as_cloud.error(), "Failed to parse cloud snippets: " + reader.error()) << c.what;
      continue;
    }
    EXPECT_TRUE(as_cloud.ok()) << c.what << ": " << as_cloud.error();
    ASSERT_TRUE(stripped.ok()) << c.what << ": " << stripped.error();
    snippets::SnippetData expected = *reader;
    std::erase_if(expected.snippets, [](const snippets::Snippet& s) { return s.id == "snippet-7"; });
    EXPECT_TRUE(*stripped == snippets::snippet_data_to_text(expected)) << c.what;
    ASSERT_TRUE(merged.ok()) << c.what << ": " << merged.error();
    if (std::string_view(c.what) != "a repeated id") {
      EXPECT_TRUE(merged->text == snippets::snippet_data_to_text(*reader)) << c.what;
    }
  }
}

// Large copies are read item by item, each item kept as the text the
// store's writer writes for it (the copy's own bytes where they are that
// text). Over random copies, in both layouts, with random damage (cut off,
// bytes changed, spacing and escapes the writer does not write, defaulted
// fields left out, items repeated, times changed), the merge gives the
// store's text of the records of both copies merged by id with their counts,
// or fails with the store's reader's message for the first copy it refuses.
TEST_F(MergeTest, LargeCopiesMergeLikeTheirRecordsWhateverTheDamage) {
  std::mt19937 rng(88);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // The store's merge on records: each side's last item of an id, local
  // ones in local order (at their last place), then cloud-only ones.
  auto merged_records = [](const snippets::SnippetData& l, const snippets::SnippetData& c, const IdSet& tombs) {
    auto last = [](const snippets::SnippetData& d) {
      std::map<std::string_view, size_t> at;
      for (size_t i = 0; i < d.snippets.size(); ++i) at[d.snippets[i].id] = i;
      return at;
    };
    const auto l_last = last(l), c_last = last(c);
    snippets::SnippetData out = l;
    out.snippets.clear();
    if (out.ownerId.value_or("").empty()) out.ownerId = c.ownerId;
    ListMergeCounts counts;
    for (size_t i = 0; i < l.snippets.size(); ++i) {
      const auto& s = l.snippets[i];
      if (l_last.at(s.id) != i || tombs.contains(s.id)) continue;
      auto it = c_last.find(s.id);
      if (it == c_last.end()) {
        ++counts.only_local;
        out.snippets.push_back(s);
      } else {
        ++counts.both;
        const auto& theirs = c.snippets[it->second];
        out.snippets.push_back(updated_at_is_newer(theirs.updatedAt, s.updatedAt) ? theirs : s);
      }
    }
    for (size_t i = 0; i < c.snippets.size(); ++i) {
      const auto& s = c.snippets[i];
      if (c_last.at(s.id) != i || l_last.contains(s.id) || tombs.contains(s.id)) continue;
      ++counts.only_cloud;
      out.snippets.push_back(s);
    }
    return std::pair{snippets::snippet_data_to_text(out), counts};
  };
  const std::string contents[] = {"plain text", "caf\xC3\xA9 \"quoted\"\n\ttab \\ \x01",
                                  "emoji \xF0\x9F\x98\x80 and a slash /", "<b>rich</b>"};
  auto copy = [&](bool cloud, size_t n, bool store) {
    Json doc;
    auto& list = doc["snippets"] = Json::array();
    for (size_t i = 0; i < n; ++i) {
      const size_t id = cloud && i % 5 == 0 ? n + i : i;  // some ids on one side only
      Json s = {{"id", "snippet-" + std::to_string(id)},
                {"name", "Snippet " + std::to_string(id)},
                {"abbreviation", ";s" + std::to_string(id)},
                {"content", contents[pick(4)]},
                {"tags", pick(3) == 0 ? Json::array({"work", "m\u00fcnchen"}) : Json::array()},
                {"createdAt", "2026-12-16T10:00:00.000+00:00"},
                {"updatedAt", "2026-12-1" + std::to_string(pick(3)) + "T10:00:00.000+00:00"},
                {"useCount", pick(9)}};
      if (pick(4) == 0) s["folderId"] = "f1";
      if (pick(6) == 0) s["sortOrder"] = -static_cast<int>(pick(5));
      list.push_back(std::move(s));
    }
    doc["folders"] = Json::array({Json::parse(folder_json("f1"))});
    doc["settings"] = Json::object();
    if (cloud) doc["ownerId"] = "u1";
    if (!store) return doc.dump(pick(2) ? 2 : -1);
    auto d = snippets::snippet_data_from_text(doc.dump());
    return d ? snippets::snippet_data_to_text(*d) : "unreadable: " + d.error();
  };
  auto damage = [&](std::string& t) {
    auto find_from = [&](const std::string& what) {
      const size_t at = t.find(what, pick(t.size()));
      return at == std::string::npos ? t.find(what) : at;
    };
    switch (pick(9)) {
      case 0: t.resize(pick(t.size())); break;
      case 1: t[pick(t.size())] = "\"\\,:{}[] \n0-x\x01\xC3"[pick(16)]; break;
      case 2: t.erase(pick(t.size()), 1); break;
      case 3: if (size_t at = find_from(": "); at != std::string::npos) t.insert(at + 1, " "); break;
      case 4: if (size_t at = find_from("Snippet "); at != std::string::npos) t.replace(at, 1, "\\u0053"); break;
      case 5: if (size_t at = find_from("\"disabled\": false,"); at != std::string::npos) t.erase(at, 18); break;
      case 6: if (size_t at = find_from("T10:"); at != std::string::npos) t[at + 1] = '2'; break;
      case 7: {  // an item repeated right after itself
        const size_t begin = find_from("{\n      \"id\""), end = begin == std::string::npos ? begin : t.find("\n    }", begin);
        if (end != std::string::npos) t.insert(end + 6, "," + t.substr(begin - 5, end + 6 - (begin - 5)));
        break;
      }
      default: break;  // left whole
    }
  };
  for (int round = 0; round < 40; ++round) {
    const bool store = round % 4 != 3;
    const size_t n = 4200 + pick(600);
    std::string local = copy(false, n, store), cloud = copy(true, n, store);
    for (int k = static_cast<int>(pick(3)); k > 0; --k) damage(pick(2) ? local : cloud);
    IdSet local_tombs, cloud_tombs;
    for (int k = 0; k < 20; ++k) (pick(2) ? local_tombs : cloud_tombs).insert("snippet-" + std::to_string(pick(2 * n)));
    IdSet tombs = local_tombs;
    tombs.insert(cloud_tombs.begin(), cloud_tombs.end());
    const std::string what = "round " + std::to_string(round);

    auto got = sync_merge_all(K::Snippets, local, cloud, local_tombs, cloud_tombs);
    auto l = snippets::snippet_data_from_text(local), c = snippets::snippet_data_from_text(cloud);
    if (!l || !c) {
      ASSERT_FALSE(got.ok()) << what;
      EXPECT_EQ(got.error(), !l ? "Failed to parse local snippets: " + l.error()
                                : "Failed to parse cloud snippets: " + c.error())
          << what;
      continue;
    }
    ASSERT_TRUE(got.ok()) << what << ": " << got.error();
    const auto [text, counts] = merged_records(*l, *c, tombs);
    EXPECT_TRUE(got->text == text) << what;
    EXPECT_EQ(got->counts, counts) << what;
  }
}

// Snippets are read from the copy parsed once; a copy their reader refuses
// fails with the reader's own message, position included, however it is read.
TEST_F(MergeTest, UnreadableSnippetsFailWithTheReadersMessage) {
  const std::string good = R"({"snippets":[],"settings":{}})";
  const std::string cases[] = {
      "{\"snippets\": [",
      R"({"snippets":[{"id":"s1","name":"n"}],"settings":{}})",
      R"({"snippets":[],"settings":{},"snippets":[]})",
  };
  for (const auto& bad : cases) {
    auto reader = snippets::snippet_data_from_text(bad);
    ASSERT_FALSE(reader.ok()) << bad;
    auto local = sync_merge_all(K::Snippets, bad, good, {}, {});
    ASSERT_FALSE(local.ok()) << bad;
    EXPECT_EQ(local.error(), "Failed to parse local snippets: " + reader.error());
    auto cloud = sync_merge_all(K::Snippets, good, bad, {}, {});
    ASSERT_FALSE(cloud.ok()) << bad;
    EXPECT_EQ(cloud.error(), "Failed to parse cloud snippets: " + reader.error());
    auto stripped = sync_apply_merged(K::Snippets, bad, {"s1"});
    ASSERT_FALSE(stripped.ok()) << bad;
    EXPECT_EQ(stripped.error(), "Failed to parse snippets: " + reader.error());
    auto check = sync_kind_read_check(K::Snippets, bad);
    ASSERT_FALSE(check.ok()) << bad;
    EXPECT_EQ(check.error(), reader.error());
  }
  EXPECT_TRUE(sync_kind_read_check(K::Snippets, good).ok());
}

// The password guard's rules, with a stand-in codec: the JSON as it is, and
// sealed entries that open blank when their payload says so.
TEST_F(MergeTest, PasswordGuardKeepsContentOverBlankIncoming) {
  KindCodec codec;
  codec.rewrite = [](std::string_view t) -> core::Result<std::string> {
    auto j = Json::parse(t, nullptr, false);
    if (j.is_discarded()) return core::err("bad");
    return j.dump(2);
  };
  codec.sealed_entry_blank = [](const core::JsonValue& e) -> std::optional<bool> {
    return json_item_text(e, "encrypted") == "blank";
  };
  sync_kind_codecs_connect({{K::UnprotectedPasswords, codec}});
  auto pw = [](const std::string& id, const std::string& updated, const std::string& password,
               const char* payload = nullptr) {
    Json j = {{"id", id}, {"abbreviation", ""}, {"password", password}, {"updatedAt", updated}};
    if (payload) j["encrypted"] = payload;
    return j;
  };
  auto doc = [](std::vector<Json> entries) { return Json{{"passwords", entries}}.dump(); };
  struct Case {
    const char* what;
    std::vector<Json> local, cloud;
    std::vector<std::string> passwords;
    int guarded;
  } cases[] = {
      {"one blank newer cloud copy", {pw("a", "1", "secret")}, {pw("a", "2", "")}, {"secret"}, 1},
      {"two of them", {pw("a", "1", "s1"), pw("b", "1", "s2")}, {pw("a", "2", ""), pw("b", "2", "")}, {"s1", "s2"}, 2},
      {"a sealed copy that opens blank", {pw("a", "1", "secret")}, {pw("a", "2", "", "blank")}, {"secret"}, 1},
      {"a sealed copy that opens with content wins by time", {pw("a", "1", "secret")}, {pw("a", "2", "", "full")},
       {""}, 0},
  };
  for (const auto& c : cases) {
    auto r = sync_merge_all(K::UnprotectedPasswords, doc(c.local), doc(c.cloud), {}, {});
    ASSERT_TRUE(r.ok()) << r.error();
    auto merged = Json::parse(r->text)["passwords"];
    ASSERT_EQ(merged.size(), c.passwords.size()) << c.what;
    for (size_t i = 0; i < merged.size(); ++i) EXPECT_EQ(merged[i]["password"], c.passwords[i]) << c.what;
  }
  EXPECT_EQ(log_count("INFO", "sync", "unprotected passwords merge guard: kept 1 entry with content over blank incoming"),
            2);
  EXPECT_EQ(log_count("INFO", "sync", "unprotected passwords merge guard: kept 2 entries with content over blank incoming"),
            1);
  lib::wire_sync();
}

// The wired password codec: a sealed entry is opened with the held zcrypt key
// to tell whether it is blank; without the key, or under another key, it
// never is and wins by time.
TEST_F(MergeTest, WiredPasswordCodecOpensSealedEntriesWithTheHeldKey) {
  namespace up = unprotected_passwords;
  crypto::Key32 key;
  key.fill(7);
  auto sealed = [&](const std::string& id, const std::string& updated, const std::string& password) {
    up::UnprotectedPassword e;
    e.id = id;
    e.password = password;
    e.abbreviation = password.empty() ? "" : "gm";
    e.createdAt = e.updatedAt = updated;
    auto payload = *up::sealed_payload_to_json(up::sealed_payload_of(e));
    auto box = *crypto::aes_gcm_seal(crypto::as_bytes(payload), key);
    up::unprotected_password_strip_sealed_fields(e);
    e.encrypted = vault::EncryptedField{crypto::base64_encode(box.nonce), crypto::base64_encode(box.ciphertext), "nk:1"};
    return e;
  };
  auto plain = [](const std::string& id, const std::string& updated, const std::string& password) {
    up::UnprotectedPassword e;
    e.id = id;
    e.password = password;
    e.abbreviation = "gm";
    e.createdAt = e.updatedAt = updated;
    return e;
  };
  auto doc = [](std::vector<up::UnprotectedPassword> entries) {
    return *up::unprotected_password_data_write_json({std::move(entries), "owner"});
  };
  const auto local = doc({plain("a", "2026-01-01T00:00:00+00:00", "secret")});
  const auto cloud = doc({sealed("a", "2026-02-01T00:00:00+00:00", "")});
  auto merged_entry = [&] {
    auto r = sync_merge_all(K::UnprotectedPasswords, local, cloud, {}, {});
    EXPECT_TRUE(r.ok()) << r.error();
    auto data = up::unprotected_password_data_from_json_str(r.ok() ? r->text : "{}");
    EXPECT_TRUE(data.ok() && data->passwords.size() == 1);
    return data.ok() && !data->passwords.empty() ? data->passwords[0] : up::UnprotectedPassword{};
  };

  auto held = key;
  zcrypt::zcrypt_key_install("nk:1", held);
  auto kept = merged_entry();
  EXPECT_EQ(kept.password, "secret") << "the blank sealed copy is guarded against";
  EXPECT_FALSE(kept.encrypted);

  auto other = key;
  other.fill(8);
  zcrypt::zcrypt_key_install("nk:2", other);
  EXPECT_TRUE(merged_entry().encrypted) << "an entry that does not open is not blank";
  zcrypt::zcrypt_key_clear();
  EXPECT_TRUE(merged_entry().encrypted) << "without the key the newer sealed copy wins";
  EXPECT_EQ(log_count("INFO", "sync", "unprotected passwords merge guard: kept 1 entry with content over blank incoming"),
            1);
}

// What a device away past the tombstones' life leaves out: the items it
// holds, in each of the kind's lists, that the cloud lacks and whose time
// is not after its last completed pass; never one without a readable time.
TEST(ItemsMissingAndUnchanged, OnlyOldItemsTheCloudLacks) {
  const std::string since = "2026-03-01T00:00:00+00:00";
  const std::string local = R"({"snippets":[
      {"id":"old","updatedAt":"2026-02-01T00:00:00+00:00"},
      {"id":"at","updatedAt":"2026-03-01T00:00:00Z"},
      {"id":"new","updatedAt":"2026-03-02T00:00:00+00:00"},
      {"id":"shared","updatedAt":"2026-01-01T00:00:00+00:00"},
      {"id":"untimed"},
      {"id":"garbled","updatedAt":"yesterday"}],
    "folders":[{"id":"f-old","updatedAt":"2026-01-01T00:00:00+00:00"},{"id":"f-new","updatedAt":"2026-04-01T00:00:00+00:00"}]})";
  const std::string cloud = R"({"snippets":[{"id":"shared","updatedAt":"2026-01-01T00:00:00+00:00"}],"folders":[]})";
  EXPECT_EQ(sync_items_missing_and_unchanged(K::Snippets, local, cloud, since), (IdSet{"at", "f-old", "old"}));
  // Nothing when either side or the time does not read.
  EXPECT_TRUE(sync_items_missing_and_unchanged(K::Snippets, local, "not json", since).empty());
  EXPECT_TRUE(sync_items_missing_and_unchanged(K::Snippets, local, cloud, "never").empty());
  EXPECT_TRUE(sync_items_missing_and_unchanged(K::Settings, "{}", "{}", since).empty());
}

}  // namespace
}  // namespace quillon::sync
