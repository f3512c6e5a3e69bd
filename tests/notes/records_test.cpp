// The one JSON form of notes.json: what reads, what fails, and what a save
// leaves out.
#include <gtest/gtest.h>

#include "core/strict_json.h"
#include "notes/note_records.h"

namespace quillon::notes {
namespace {

TEST(NoteRecords, ReadRules) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  const char* note = R"("id":"n1","title":"T","content":"C","createdAt":"t","updatedAt":"t")";
  const std::string with = std::string("{\"notes\":[{") + note;
  const Case cases[] = {
      {R"({"folders":[]})", "missing field `notes`"},
      {R"({"notes":[]})", ""},
      {R"({"notes":[{"id":"n1","title":"T","createdAt":"t","updatedAt":"t"}]})", "missing field `content`"},
      {R"({"notes":[{"id":"n1","title":"T","content":"C","createdAt":"t"}]})", "missing field `updatedAt`"},
      {R"({"notes":[],"notes":[]})", "duplicate field `notes`"},
      {R"({"notes":[],"folders":null})", "invalid type: null"},
      {R"({"notes":[]} x)", "trailing characters"},
      {R"([])", "invalid length 0"},
      {R"([[["n1","T","C",null,null,"figures",2,"t","t"]]])", ""},
      {R"([[["n1","T","C"]]])", "invalid length"},
      {R"({"notes":{}})", "invalid type"},
  };
  for (const auto& c : cases) {
    auto d = notes_data_from_text(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(d.ok()) << c.text << ": " << d.error();
    } else {
      ASSERT_FALSE(d.ok()) << c.text;
      EXPECT_NE(d.error().find(c.error), std::string::npos) << c.text << ": " << d.error();
    }
  }
  const Case fields[] = {
      {R"(,"noteKind":"Normal"}]})", "unknown variant `Normal`"},
      {R"(,"noteKind":"flashcards"}]})", ""},
      {R"(,"sortOrder":null}]})", "invalid type: null"},
      {R"(,"sortOrder":2147483648}]})", "invalid value"},
      {R"(,"sortOrder":-2147483648}]})", ""},
      {R"(,"encrypted":null,"unknown":[1]}]})", ""},
      {R"(,"encrypted":{"nonce":"a"}}]})", "missing field `ciphertext`"},
      {R"(,"locked":null}]})", "invalid type: null"},
      {R"(,"images":[{"id":"i","filename":"f"}]}]})", "missing field `createdAt`"},
      {R"(,"title":"again"}]})", "duplicate field `title`"},
  };
  for (const auto& c : fields) {
    const std::string text = with + c.text;
    auto d = notes_data_from_text(text);
    if (*c.error == 0) {
      EXPECT_TRUE(d.ok()) << text << ": " << d.error();
    } else {
      ASSERT_FALSE(d.ok()) << text;
      EXPECT_NE(d.error().find(c.error), std::string::npos) << text << ": " << d.error();
    }
  }
  auto arr = notes_data_from_text(cases[8].text);
  ASSERT_TRUE(arr.ok());
  EXPECT_EQ(arr->notes[0].noteKind, NoteKind::Figures);
  EXPECT_EQ(arr->notes[0].sortOrder, 2);
  EXPECT_FALSE(arr->notes[0].locked);
}

TEST(NoteRecords, WritesDefaultsAndLeavesOutWhatIsEmpty) {
  auto d = notes_data_from_text(
      R"({"notes":[{"id":"n1","title":"T","content":"C","createdAt":"a","updatedAt":"b","encrypted":null,)"
      R"("references":[],"figures":[],"images":[],"foldedHeadings":[],"extra":true}],)"
      R"("folders":[{"id":"f1","name":"F","createdAt":"a","updatedAt":"b","encrypted":{"nonce":"n","ciphertext":"c"}}]})");
  ASSERT_TRUE(d.ok()) << d.error();
  const std::string text = notes_data_to_pretty_json(*d);
  EXPECT_EQ(text,
            "{\n  \"notes\": [\n    {\n      \"id\": \"n1\",\n      \"title\": \"T\",\n      \"content\": \"C\",\n"
            "      \"noteKind\": \"normal\",\n      \"sortOrder\": 0,\n      \"createdAt\": \"a\",\n"
            "      \"updatedAt\": \"b\",\n      \"locked\": false,\n      \"starred\": false\n    }\n  ],\n"
            "  \"folders\": [\n    {\n      \"id\": \"f1\",\n      \"name\": \"F\",\n      \"sortOrder\": 0,\n"
            "      \"createdAt\": \"a\",\n      \"updatedAt\": \"b\",\n      \"locked\": false,\n"
            "      \"encrypted\": {\n        \"nonce\": \"n\",\n        \"ciphertext\": \"c\"\n      }\n    }\n  ]\n}");
  EXPECT_EQ(notes_data_to_pretty_json(NotesData{}), "{\n  \"notes\": []\n}");
  NotesData owned;
  owned.ownerId = "u1";
  EXPECT_EQ(notes_data_to_pretty_json(owned), "{\n  \"notes\": [],\n  \"ownerId\": \"u1\"\n}");
}

TEST(NoteRecords, PayloadsAndArguments) {
  EXPECT_EQ(note_folder_payload_to_json({"Work", std::nullopt}), R"({"name":"Work","color":null})");
  auto folder = note_folder_payload_from_json(R"({"name":"Work"})");
  ASSERT_TRUE(folder.ok());
  EXPECT_FALSE(folder->color);
  auto bad = note_payload_from_json(R"({"title":"t"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("missing field `content`"), std::string::npos);
  NotePayload p{"t", "c", {}, {{"f", "body", "t"}}, {}};
  EXPECT_EQ(note_payload_to_json(p), R"({"title":"t","content":"c","figures":[{"id":"f","bodyMd":"body","createdAt":"t"}]})");

  auto parse = [](const char* text) {
    auto v = core::parse_json(text, core::JsonForm::Value);
    EXPECT_TRUE(v.ok());
    return *v;
  };
  auto up = note_update_from_json(parse(R"({"folderId":null,"starred":true})"));
  ASSERT_TRUE(up.ok());
  ASSERT_TRUE(up->folderId.has_value());
  EXPECT_FALSE(up->folderId->has_value()) << "null moves to the top level";
  EXPECT_FALSE(up->title);
  auto kept = note_update_from_json(parse(R"({})"));
  ASSERT_TRUE(kept.ok());
  EXPECT_FALSE(kept->folderId.has_value()) << "absent keeps the folder";
  EXPECT_FALSE(note_create_from_json(parse(R"({"content":"x"})")).ok());
  auto short_array = note_create_from_json(parse(R"(["Only a title"])"));
  ASSERT_TRUE(short_array.ok());
  EXPECT_EQ(short_array->title, "Only a title");
  auto items = reorder_items_from_json(parse(R"([{"kind":"folder","id":"a"},{"kind":"note","id":"b"}])"));
  ASSERT_TRUE(items.ok());
  EXPECT_EQ((*items)[0].kind, ReorderKind::Folder);
  EXPECT_FALSE(reorder_items_from_json(parse(R"([{"kind":"paper","id":"a"}])")).ok());
}

}  // namespace
}  // namespace quillon::notes
