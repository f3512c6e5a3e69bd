// The note and folder commands and the sub-note commands: titles, nesting,
// cycles, ordering, lock cascades, every refusal with the vault locked and
// unlocked, and a failing command that keeps none of its changes.
#include <functional>

#include <nlohmann/json.hpp>

#include "notes/note_sealing.h"
#include "notes/notes_commands.h"
#include "notes/subnotes.h"
#include "notes_fixture.h"

namespace quillon::notes::testing {
namespace {

using Json = nlohmann::json;

Json json_of(const core::Result<core::JsonText>& r) {
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? Json::parse(r->text) : Json();
}

std::string note(const std::string& title, std::optional<std::string> folder = std::nullopt) {
  return json_of(cmd_notes_create(NoteCreate{title, std::string("text of ") + title, std::move(folder)}))["id"];
}

std::string folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
  return json_of(cmd_notes_folder_create(NoteFolderCreate{name, std::move(parent), std::nullopt}))["id"];
}

std::string error_of(const core::Status& st) { return st.ok() ? "" : st.error(); }
template <class T>
std::string error_of(const core::Result<T>& r) {
  return r.ok() ? "" : r.error();
}

NoteUpdate title_update(const std::string& t) { return NoteUpdate{t, {}, {}, {}, {}, {}}; }

// A three-state member given: a folder id, or none for the top level.
std::optional<std::optional<std::string>> given(std::optional<std::string> v) {
  return std::optional<std::optional<std::string>>(std::in_place, std::move(v));
}

std::vector<std::string> titles_listed() {
  std::vector<std::string> out;
  for (const auto& n : json_of(cmd_notes_get_all())) out.push_back(n["title"]);
  return out;
}

class NoteCommands : public NotesTest {};

TEST_F(NoteCommands, TitlesAreTrimmedUniqueAndCaseBlindAmongOpenNormalNotes) {
  unlock_vault();
  const std::string ideas = note("Ideas");
  const std::string locked_folder = folder("Vaulted");
  ASSERT_TRUE(notes_folder_lock(locked_folder).ok());
  note("Hidden", locked_folder);
  ASSERT_TRUE(cmd_notes_ref_create(ideas, "Smith 2020").ok());  // a sub-note titled "References"
  note("\xC3\x89" "cole");                                      // "École"

  struct Case {
    const char* title;
    const char* error;
  } cases[] = {
      {"  ideas \t", "A note with this title already exists"},
      {"   ", "Note title is required"},
      {"", "Note title is required"},
      {"\xC3\xA9" "COLE", "A note with this title already exists"},  // "éCOLE"
      {"Hidden", ""},       // the other one is locked
      {"References", ""},   // the other one is a sub-note
      {"Ideas 2", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(cmd_notes_create(NoteCreate{c.title, {}, {}})), c.error) << c.title;
  EXPECT_EQ(error_of(cmd_notes_update(ideas, title_update(" IDEAS "))), "") << "its own title";
  EXPECT_EQ(error_of(cmd_notes_update(ideas, title_update("ideas 2"))), "A note with this title already exists");
  EXPECT_EQ(json_of(cmd_notes_get(ideas))["title"], " IDEAS ") << "stored as given";
}

TEST_F(NoteCommands, FoldersNestThreeDeepWithoutCycles) {
  const std::string a = folder("A"), b = folder("B", a), c = folder("C", b);
  EXPECT_EQ(error_of(cmd_notes_folder_create({"D", c, std::nullopt})), "Maximum folder nesting depth (3 levels) exceeded");
  EXPECT_EQ(error_of(cmd_notes_folder_create({"X", std::string("nope"), std::nullopt})), "Parent folder not found: nope");
  note("Deep note", c);  // the third level takes notes

  auto reparent = [](const std::string& id, std::optional<std::string> parent) {
    return error_of(cmd_notes_folder_update(id, NoteFolderUpdate{{}, given(parent), {}, {}}));
  };
  EXPECT_EQ(reparent(a, c), "Cannot create circular folder reference");
  EXPECT_EQ(reparent(a, b), "Cannot create circular folder reference");
  EXPECT_EQ(reparent(a, a), "Cannot set a folder as its own parent");
  EXPECT_EQ(reparent(a, std::string("nope")), "Parent folder not found: nope");
  const std::string e = folder("E");
  EXPECT_EQ(reparent(e, c), "Maximum folder nesting depth (3 levels) exceeded");
  EXPECT_EQ(reparent(e, b), "");
  EXPECT_EQ(reparent(c, std::nullopt), "") << "null moves it to the top level";
  EXPECT_EQ(error_of(cmd_notes_folder_update("nope", NoteFolderUpdate{})), "Folder not found: nope");
}

TEST_F(NoteCommands, ReorderChecksEveryItemFirst) {
  const std::string f = folder("F");
  const std::string n1 = note("One", f), n2 = note("Two", f), top = note("Top");
  const std::string sub = folder("Sub", f);
  const auto before = notes_snapshot();
  struct Case {
    std::vector<ReorderItem> items;
    const char* error;
  } cases[] = {
      {{{ReorderKind::Note, n2}, {ReorderKind::Note, top}}, "is not in target container"},
      {{{ReorderKind::Folder, f}}, "is not in target container"},
      {{{ReorderKind::Note, "gone"}}, "Note not found: gone"},
      {{{ReorderKind::Folder, "gone"}}, "Folder not found: gone"},
  };
  for (const auto& c : cases) {
    auto st = notes_reorder(f, c.items);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find(c.error), std::string::npos) << st.error();
  }
  EXPECT_EQ(error_of(notes_reorder(f, {{ReorderKind::Note, top}})), "Note " + top + " is not in target container");
  EXPECT_EQ(notes_snapshot().notes[0].updatedAt, before.notes[0].updatedAt) << "a refused reorder changes nothing";

  ASSERT_TRUE(notes_reorder(f, {{ReorderKind::Folder, sub}, {ReorderKind::Note, n2}, {ReorderKind::Note, n1}}).ok());
  auto after = notes_snapshot();
  EXPECT_EQ(after.notes[1].sortOrder, 1);
  EXPECT_EQ(after.notes[0].sortOrder, 2);
  EXPECT_EQ(after.folders[1].sortOrder, 0);
  EXPECT_EQ(after.folders[1].updatedAt, before.folders[1].updatedAt) << "an unchanged place keeps its time";
  ASSERT_TRUE(notes_reorder(std::nullopt, {{ReorderKind::Note, top}, {ReorderKind::Folder, f}}).ok());
}

TEST_F(NoteCommands, LockingAFolderTreeSealsUnderTheContentKeyAndHidesItWhileTheVaultIsLocked) {
  hold_notes_key();
  unlock_vault();
  const std::string a = folder("A"), b = folder("B", a);
  const std::string in_a = note("In A", a), in_b = note("In B", b), outside = note("Outside");
  ASSERT_TRUE(notes_folder_lock(a).ok());

  auto disk = on_disk();
  for (const auto& n : disk.notes) {
    if (n.id == outside) continue;
    EXPECT_TRUE(n.locked);
    ASSERT_TRUE(n.encrypted);
    EXPECT_EQ(n.encrypted->keyId, kContentKeyId);
    EXPECT_EQ(n.title, "");
  }
  EXPECT_TRUE(disk.folders[1].locked);
  auto shown = json_of(cmd_notes_get(in_b));
  EXPECT_EQ(shown["title"], "In B");
  EXPECT_TRUE(shown["locked"].get<bool>());
  EXPECT_TRUE(shown.contains("encrypted"));
  // An edit keeps it locked; a new note in the tree starts locked.
  ASSERT_TRUE(cmd_notes_update(in_a, title_update("In A, edited")).ok());
  EXPECT_TRUE(notes_snapshot().notes[0].locked);
  EXPECT_TRUE(json_of(cmd_notes_create(NoteCreate{"New inside", {}, b}))["locked"].get<bool>());

  EXPECT_EQ(json_of(cmd_notes_locked_hidden()), Json::parse(R"({"notes":0,"folders":0})")) << "nothing hidden while unlocked";
  lock_vault();
  EXPECT_EQ(titles_listed(), std::vector<std::string>{"Outside"});
  EXPECT_EQ(cmd_notes_get(in_a)->text, "null");
  EXPECT_EQ(json_of(cmd_notes_folder_get_all()).size(), 0u);
  // What the lists leave out is counted, so the page can say so.
  EXPECT_EQ(json_of(cmd_notes_locked_hidden()), Json::parse(R"({"notes":3,"folders":2})"));

  unlock_vault();
  EXPECT_EQ(titles_listed().size(), 4u);
  ASSERT_TRUE(notes_folder_unlock(a).ok());
  EXPECT_EQ(on_disk().notes[0].encrypted->keyId, "nk:test") << "unlocked, it is sealed at rest again";
  EXPECT_FALSE(notes_snapshot().notes[0].locked);
  EXPECT_EQ(notes_snapshot().notes[0].title, "In A, edited");
}

TEST_F(NoteCommands, MovingAFolderUnderALockedOneLocksItsWholeTree) {
  hold_notes_key();
  unlock_vault();
  const std::string vaulted = folder("Vaulted");
  ASSERT_TRUE(notes_folder_lock(vaulted).ok());
  const std::string f = folder("F"), g = folder("G", f);
  note("In G", g);
  auto moved = json_of(cmd_notes_folder_update(f, NoteFolderUpdate{{}, given(vaulted), {}, {}}));
  EXPECT_EQ(moved["name"], "F");
  EXPECT_TRUE(moved["locked"].get<bool>());
  auto d = notes_snapshot();
  for (const auto& x : d.folders) EXPECT_TRUE(x.locked) << x.id;
  EXPECT_TRUE(d.notes[0].locked);
  // Already in a locked chain: moving it inside the tree cascades nothing more.
  const auto stamp = notes_snapshot().notes[0].updatedAt;
  ASSERT_TRUE(cmd_notes_folder_update(g, NoteFolderUpdate{{}, given(vaulted), {}, {}}).ok());
  EXPECT_EQ(notes_snapshot().notes[0].updatedAt, stamp);
}

TEST_F(NoteCommands, RefusalsWithTheVaultLocked) {
  hold_notes_key();
  unlock_vault();
  const std::string vaulted = folder("Vaulted");
  const std::string open_folder = folder("Open");
  const std::string locked_note = note("Locked", open_folder);
  const std::string open_note = note("Plain");
  const std::string inside = note("Inside", vaulted);
  ASSERT_TRUE(cmd_notes_ref_create(locked_note, "Ref").ok());
  ASSERT_TRUE(notes_flashcards_set(inside, "- Q").ok());
  ASSERT_TRUE(cmd_notes_ref_create(inside, "Ref").ok());
  ASSERT_TRUE(notes_lock(locked_note).ok());
  ASSERT_TRUE(notes_folder_lock(vaulted).ok());
  lock_vault();

  const std::optional<std::string> to_vaulted = vaulted;
  struct Case {
    const char* what;
    std::function<std::string()> run;
    const char* error;
  } cases[] = {
      {"note in locked folder", [&] { return error_of(cmd_notes_create({"N", {}, to_vaulted})); },
       "Cannot create note in locked folder while vault is locked"},
      {"folder in locked folder", [&] { return error_of(cmd_notes_folder_create({"F", to_vaulted, {}})); },
       "Cannot create folder in locked folder while vault is locked"},
      {"edit locked note", [&] { return error_of(cmd_notes_update(locked_note, title_update("x"))); },
       "Cannot edit locked note while vault is locked"},
      {"edit locked folder", [&] { return error_of(cmd_notes_folder_update(vaulted, NoteFolderUpdate{std::string("x"), {}, {}, {}})); },
       "Cannot edit locked folder while vault is locked"},
      {"move into locked folder", [&] { return error_of(notes_move_to_folder({open_note}, to_vaulted)); },
       "Cannot move notes into locked folder while vault is locked"},
      {"update into locked folder",
       [&] { return error_of(cmd_notes_update(open_note, NoteUpdate{{}, {}, given(to_vaulted), {}, {}, {}})); },
       "Cannot reconcile lock state while vault is locked"},
      {"reparent under locked folder",
       [&] { return error_of(cmd_notes_folder_update(open_folder, NoteFolderUpdate{{}, given(to_vaulted), {}, {}})); },
       "Cannot reconcile lock state while vault is locked"},
      {"lock", [&] { return error_of(notes_lock(open_note)); }, "Vault must be unlocked to lock a note"},
      {"unlock", [&] { return error_of(notes_unlock(locked_note)); }, "Vault must be unlocked to unlock a note"},
      {"folder lock", [&] { return error_of(notes_folder_lock(open_folder)); }, "Vault must be unlocked to lock a folder"},
      {"folder unlock", [&] { return error_of(notes_folder_unlock(vaulted)); }, "Vault must be unlocked to unlock a folder"},
      {"sub-note in locked folder", [&] { return error_of(cmd_notes_fig_create(inside, "Fig")); },
       "Cannot create subnote in locked folder while vault is locked"},
      {"read locked references", [&] { return error_of(cmd_notes_refs_get(inside)); }, "Cannot read while the vault is locked"},
      {"edit locked references", [&] { return error_of(cmd_notes_ref_create(inside, "More")); },
       "Cannot edit while the vault is locked"},
      {"read locked flashcards", [&] { return error_of(notes_flashcards_get(inside)); },
       "Cannot read flashcards while the vault is locked"},
      {"edit locked flashcards", [&] { return error_of(notes_flashcards_set(inside, "- R")); },
       "Cannot edit flashcards while the vault is locked"},
      {"health", [&] { return error_of(cmd_notes_locked_health()); }, "Vault is locked"},
  };
  const std::string before = read_file(file());
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.error) << c.what;
  EXPECT_EQ(read_file(file()), before) << "no refusal writes anything";
  // The owning note's lock does not lock its sub-note.
  EXPECT_EQ(json_of(cmd_notes_refs_get(locked_note))[0]["rawText"], "Ref");
}

TEST_F(NoteCommands, RefusalsWithTheVaultUnlocked) {
  unlock_vault();
  const std::string f = folder("F");
  const std::string n = note("N", f);
  const std::string bare = note("Bare");
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string error;
  } cases[] = {
      {"update missing", [&] { return error_of(cmd_notes_update("gone", title_update("x"))); }, "Note not found: gone"},
      {"delete missing", [&] { return error_of(notes_delete("gone")); }, "Note not found: gone"},
      {"create in missing folder", [&] { return error_of(cmd_notes_create({"X", {}, std::string("gone")})); },
       "Folder not found: gone"},
      {"move to missing folder", [&] { return error_of(notes_move_to_folder({n}, std::string("gone"))); },
       "Folder not found: gone"},
      {"lock missing", [&] { return error_of(notes_lock("gone")); }, "Note not found: gone"},
      {"folder lock missing", [&] { return error_of(notes_folder_lock("gone")); }, "Folder not found: gone"},
      {"unlock without the notes key", [&] { return error_of(notes_unlock(n)); }, std::string(kNotesKeyUnavailable)},
      {"reference on missing note", [&] { return error_of(cmd_notes_ref_create("gone", "R")); },
       "Parent note not found: gone"},
      {"update without references", [&] { return error_of(cmd_notes_ref_update(bare, "r", "R")); },
       "References subnote not found for parent: " + bare},
      {"delete without figures", [&] { return error_of(notes_fig_delete(bare, "f")); },
       "Figures subnote not found for parent: " + bare},
      {"missing reference", [&] { return error_of(cmd_notes_ref_update(n, "r", "R")); }, "Reference not found: r"},
      {"missing figure", [&] { return error_of(notes_fig_delete(n, "f")); }, "Figure not found: f"},
  };
  ASSERT_TRUE(cmd_notes_ref_create(n, "Kept").ok());
  ASSERT_TRUE(cmd_notes_fig_create(n, "Fig").ok());
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.error) << c.what;
  EXPECT_EQ(json_of(cmd_notes_refs_get(bare)), Json::array()) << "nothing was created";
  EXPECT_EQ(notes_flashcards_get(bare).value(), "");
  EXPECT_EQ(notes_snapshot().notes.size(), 4u);
  // Locking twice and unlocking an open note succeed without a save.
  ASSERT_TRUE(notes_lock(bare).ok());
  const std::string once = read_file(file());
  EXPECT_TRUE(notes_lock(bare).ok());
  hold_notes_key();
  EXPECT_TRUE(notes_unlock(n).ok());
  EXPECT_EQ(read_file(file()), once);
}

// An item sealed at rest that the held key does not open: locking or
// unlocking a tree that holds it fails half-way.
void add_note_sealed_at_rest(const std::string& id, const std::optional<std::string>& folder_id) {
  auto w = notes_store_lock();
  Note n;
  n.id = id;
  n.folderId = folder_id;
  n.createdAt = n.updatedAt = "2020-01-01T00:00:00+00:00";
  n.encrypted = vault::EncryptedField{"AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAA==", std::string("nk:old")};
  w->notes.push_back(n);
  ASSERT_TRUE(notes_save(std::move(w)).ok());
}

TEST_F(NoteCommands, ACommandThatFailsHalfWayKeepsNoneOfItsChanges) {
  hold_notes_key();
  unlock_vault();
  const std::string top = folder("Top"), below = folder("Below", top);
  const std::string first = note("First", below);
  add_note_sealed_at_rest("sealed-1", below);
  const std::string vaulted = folder("Vaulted");
  ASSERT_TRUE(notes_folder_lock(vaulted).ok());

  // The folders of the tree lock before its notes; the sealed one refuses.
  EXPECT_EQ(error_of(notes_folder_lock(top)), kNotesKeyUnavailable);
  // Moving under a locked folder cascades onto the same note.
  EXPECT_EQ(error_of(cmd_notes_folder_update(top, NoteFolderUpdate{{}, given(vaulted), {}, {}})),
            kNotesKeyUnavailable);
  // A move locks "First" before it reaches the sealed note.
  EXPECT_EQ(error_of(notes_move_to_folder({first, "sealed-1"}, vaulted)), kNotesKeyUnavailable);

  auto d = notes_snapshot();
  for (const auto& f : d.folders)
    if (f.id != vaulted) {
      EXPECT_FALSE(f.locked) << f.id;
    }
  EXPECT_FALSE(d.folders[0].parentId);
  EXPECT_FALSE(d.notes[0].locked);
  EXPECT_EQ(d.notes[0].folderId, below);
  // A later save writes nothing of them either.
  note("Later");
  auto disk = on_disk();
  EXPECT_FALSE(disk.folders[0].locked);
  EXPECT_EQ(disk.notes[0].folderId, below);
  EXPECT_FALSE(disk.notes[0].locked);
}

TEST_F(NoteCommands, DeletingRemovesSubNotesAndLeavesTombstones) {
  const std::string f = folder("F"), g = folder("G", f);
  const std::string keep = note("Keep", g), gone = note("Gone");
  ASSERT_TRUE(cmd_notes_ref_create(gone, "R").ok());
  ASSERT_TRUE(notes_flashcards_set(gone, "").ok());
  EXPECT_EQ(notes_snapshot().notes.size(), 4u) << "an empty flashcards text still makes its sub-note";
  ASSERT_TRUE(notes_delete(gone).ok());
  EXPECT_EQ(notes_snapshot().notes.size(), 1u);
  const std::string tombstones = read_file(app::app_data_dir() / "tombstones.json");
  EXPECT_NE(tombstones.find(gone), std::string::npos);

  const auto stamp = notes_snapshot().notes[0].updatedAt;
  ASSERT_TRUE(notes_folder_delete(f, false).ok());
  auto d = notes_snapshot();
  EXPECT_TRUE(d.folders.empty());
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_FALSE(d.notes[0].folderId) << "kept at the top level";
  EXPECT_NE(d.notes[0].updatedAt, stamp);

  const std::string h = folder("H");
  ASSERT_TRUE(notes_move_to_folder({keep}, h).ok());
  ASSERT_TRUE(notes_folder_delete(h, true).ok());
  EXPECT_TRUE(notes_snapshot().notes.empty());
  EXPECT_TRUE(notes_folder_delete("no-such-folder", true).ok());
}

TEST_F(NoteCommands, SubNotesFollowTheFolderAndReseal) {
  hold_notes_key();
  unlock_vault();
  const std::string vaulted = folder("Vaulted");
  ASSERT_TRUE(notes_folder_lock(vaulted).ok());
  const std::string n = note("Paper", vaulted);
  auto ref = json_of(cmd_notes_ref_create(n, "Doe 2021"));
  ASSERT_TRUE(cmd_notes_ref_create(n, "Roe 2022").ok());
  auto d = notes_snapshot();
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_EQ(d.notes[1].noteKind, NoteKind::References);
  EXPECT_EQ(d.notes[1].parentNoteId, n);
  EXPECT_TRUE(d.notes[1].locked) << "made sealed in a locked folder";
  EXPECT_TRUE(d.notes[1].references.empty()) << "its entries live in the sealed payload";
  auto updated = json_of(cmd_notes_ref_update(n, ref["id"], "Doe 2021b"));
  EXPECT_EQ(updated["createdAt"], ref["createdAt"]);
  auto refs = json_of(cmd_notes_refs_get(n));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0]["rawText"], "Doe 2021b");
  ASSERT_TRUE(notes_ref_delete(n, ref["id"]).ok());
  EXPECT_EQ(json_of(cmd_notes_refs_get(n)).size(), 1u);
  ASSERT_TRUE(notes_flashcards_set(n, "- Q\n  - A").ok());
  EXPECT_EQ(notes_flashcards_get(n).value(), "- Q\n  - A");
  EXPECT_TRUE(notes_snapshot().notes[2].content.empty());

  // Health: everything opens; a field under a key this session lacks fails.
  auto health = json_of(cmd_notes_locked_health());
  EXPECT_EQ(health, Json::parse(R"({"lockedNotes":3,"lockedFolders":1,"failingNotes":0,"failingFolders":0})"));
  {
    auto w = notes_store_lock();
    w->notes[0].encrypted->keyId = "dek:elsewhere";
    w.release();
  }
  EXPECT_EQ(json_of(cmd_notes_locked_health())["failingNotes"], 1);
}

TEST_F(NoteCommands, StarredListShowsWhatCanBeOpened) {
  hold_notes_key();
  unlock_vault();
  const std::string a = note("Alpha"), b = note("Beta"), c = note("Gamma");
  for (const auto& id : {a, b, c}) ASSERT_TRUE(cmd_notes_update(id, NoteUpdate{{}, {}, {}, {}, {}, true}).ok());
  ASSERT_TRUE(notes_lock(b).ok());
  add_note_sealed_at_rest("sealed-1", std::nullopt);
  {
    auto w = notes_store_lock();
    w->notes.back().starred = true;
    w.release();
  }
  auto names = [] {
    std::vector<std::string> out;
    for (const auto& s : notes_starred_list()) out.push_back(s.title);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  lock_vault();
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Gamma"}));
}

}  // namespace
}  // namespace quillon::notes::testing
