#include "notes/notes_export.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "app/export_names.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "notes/images.h"
#include "notes/note_text.h"
#include "notes/notes_commands.h"
#include "notes/subnotes.h"

namespace quillon::notes {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDirMode = 0700;
constexpr int kMaxFolderLevels = 32;
constexpr std::string_view kImagesDir = "_images";

std::string local_date() {
  const std::time_t t = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The names used in each directory of the export, compared without case.
class Names {
 public:
  bool taken(const fs::path& dir, const std::string& name) const {
    auto it = used_.find(dir.string());
    return it != used_.end() && it->second.contains(unicode_lower(name));
  }
  void use(const fs::path& dir, const std::string& name) { used_[dir.string()].insert(unicode_lower(name)); }

 private:
  std::map<std::string, std::set<std::string>> used_;
};

// An image marker "[[img:<id>]]", "[[img:<id>|inline]]" or "[[img:<id>|link]]"
// starting at `at`: the id and the marker's length, or none.
std::optional<std::pair<std::string, size_t>> marker_at(std::string_view s, size_t at) {
  constexpr std::string_view kOpen = "[[img:";
  if (s.substr(at, kOpen.size()) != kOpen) return std::nullopt;
  size_t i = at + kOpen.size();
  const size_t id_start = i;
  while (i < s.size() && s[i] != '|' && s[i] != ']' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i == id_start) return std::nullopt;
  std::string id(s.substr(id_start, i - id_start));
  if (i < s.size() && s[i] == '|') {
    std::string_view rest = s.substr(i + 1);
    if (rest.starts_with("inline")) i += 1 + 6;
    else if (rest.starts_with("link")) i += 1 + 4;
    else return std::nullopt;
  }
  if (s.substr(i, 2) != "]]") return std::nullopt;
  return std::make_pair(std::move(id), i + 2 - at);
}

struct ExportRun {
  fs::path root;
  NotesExportResult result;
  std::unordered_map<std::string, std::string> written;  // image id -> file name
  std::set<std::string> missing;
  bool images_dir_made = false;

  // The file name of the image in "_images", writing it on first use; none
  // when it cannot be read or written.
  std::optional<std::string> image_file(const std::string& id) {
    if (auto it = written.find(id); it != written.end()) return it->second;
    if (missing.contains(id)) return std::nullopt;
    auto bytes = zimg_open(id);
    std::optional<std::string> name;
    if (bytes) {
      const fs::path dir = root / kImagesDir;
      const std::string file = app::sanitize_file_name(id) + "." + image_extension_of(*bytes);
      const bool dir_ok = images_dir_made || core::env().create_dirs(dir, kDirMode).ok();
      images_dir_made = images_dir_made || dir_ok;
      if (dir_ok && core::env()
                        .write_file_atomic(dir / file, std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                        bytes->size()))
                        .ok())
        name = file;
    }
    if (!name) {
      missing.insert(id);
      ++result.missingImages;
      return std::nullopt;
    }
    written.emplace(id, *name);
    ++result.images;
    return name;
  }

  std::string replace_images(const std::string& text, int depth) {
    std::string out;
    out.reserve(text.size());
    std::string up;
    for (int i = 0; i < depth; ++i) up += "../";
    for (size_t i = 0; i < text.size();) {
      auto marker = text[i] == '[' ? marker_at(text, i) : std::nullopt;
      if (!marker) {
        out += text[i++];
        continue;
      }
      if (auto file = image_file(marker->first)) {
        out += "![](" + up + std::string(kImagesDir) + "/" + *file + ")";
      } else {
        out.append(text, i, marker->second);
      }
      i += marker->second;
    }
    return out;
  }
};

std::string note_text(const Note& n) {
  std::string text = "# " + std::string(trim_white(n.title)) + "\n\n" + n.content;
  if (auto refs = notes_refs_read(n.id); refs && !refs->empty()) {
    text += "\n\n## References\n\n";
    for (size_t i = 0; i < refs->size(); ++i)
      text += fmt::format("{}. {}\n", i + 1, trim_white((*refs)[i].rawText));
  }
  if (auto figs = notes_figs_read(n.id); figs && !figs->empty()) {
    text += "\n\n## Figures\n\n";
    for (const auto& f : *figs) text += std::string(trim_white(f.bodyMd)) + "\n\n";
  }
  if (auto cards = notes_flashcards_read(n.id); cards && !trim_white(*cards).empty())
    text += "\n\n## Flashcards\n\n" + std::string(trim_white(*cards)) + "\n";
  return text;
}

}  // namespace

core::Result<NotesExportResult> notes_export_all(const std::string& dest_dir) {
  std::vector<Note> notes = notes_list_unsealed();
  std::vector<NoteFolder> folders = notes_folders_list();

  ExportRun run;
  const std::string base = "Zorva Notes Export " + local_date();
  const fs::path dest(dest_dir);
  std::string name = base;
  if (core::env().exists(dest / name)) {
    auto free = app::unique_name_with_counter(base, [&](const std::string& n) { return core::env().exists(dest / n); });
    if (!free) return core::err("create export folder: " + free.error());
    name = std::move(*free);
  }
  run.root = dest / name;
  if (auto st = core::env().create_dirs(run.root, kDirMode); !st) return core::err("create export folder: " + st.error());
  run.result.path = run.root.string();

  std::stable_sort(folders.begin(), folders.end(), [](const NoteFolder& a, const NoteFolder& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.name < b.name;
  });
  std::unordered_map<std::string, const NoteFolder*> by_id;
  for (const auto& f : folders) by_id.emplace(f.id, &f);

  Names names;
  std::unordered_map<std::string, std::pair<fs::path, int>> dirs;  // folder id -> (directory, depth)
  // Places a folder (its parents first), following the parent chain at most
  // kMaxFolderLevels deep; a folder beyond that, or whose parent is unknown,
  // goes to the top.
  std::function<core::Result<std::pair<fs::path, int>>(const NoteFolder&, int)> place =
      [&](const NoteFolder& f, int level) -> core::Result<std::pair<fs::path, int>> {
    if (auto it = dirs.find(f.id); it != dirs.end()) return it->second;
    std::pair<fs::path, int> parent{run.root, 0};
    if (f.parentId && level < kMaxFolderLevels) {
      if (auto p = by_id.find(*f.parentId); p != by_id.end() && p->second != &f) {
        auto placed = place(*p->second, level + 1);
        if (!placed) return placed;
        parent = *placed;
        // A cycle in the parent links may have placed this folder meanwhile.
        if (auto again = dirs.find(f.id); again != dirs.end()) return again->second;
      }
    }
    std::string dir_name = app::sanitize_file_name(f.name);
    if (names.taken(parent.first, dir_name)) {
      auto free =
          app::unique_name_with_counter(dir_name, [&](const std::string& n) { return names.taken(parent.first, n); });
      if (!free) return core::err("create folder: " + free.error());
      dir_name = std::move(*free);
    }
    names.use(parent.first, dir_name);
    const fs::path dir = parent.first / dir_name;
    if (auto st = core::env().create_dirs(dir, kDirMode); !st) return core::err("create folder: " + st.error());
    ++run.result.folders;
    auto entry = std::make_pair(dir, parent.second + 1);
    dirs.emplace(f.id, entry);
    return entry;
  };
  for (const auto& f : folders)
    if (auto placed = place(f, 0); !placed) return core::err(placed.error());

  std::erase_if(notes, [](const Note& n) { return n.noteKind != NoteKind::Normal; });
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.title < b.title;
  });
  for (const auto& n : notes) {
    std::pair<fs::path, int> where{run.root, 0};
    if (n.folderId)
      if (auto it = dirs.find(*n.folderId); it != dirs.end()) where = it->second;
    const std::string stem = app::sanitize_file_name(n.title);
    auto free =
        app::unique_file_name(stem, "md", [&](const std::string& candidate) { return names.taken(where.first, candidate); });
    if (!free) return core::err("write note: " + free.error());
    const std::string file = std::move(*free);
    names.use(where.first, file);
    const std::string text = run.replace_images(note_text(n), where.second);
    if (auto st = core::env().write_file_atomic(where.first / file, text); !st) return core::err("write note: " + st.error());
    ++run.result.notes;
  }
  app::session_log_line(app::LogLevel::Info, "export",
                        fmt::format("notes export: {} notes, {} folders, {} images, {} missing images",
                                    run.result.notes, run.result.folders, run.result.images, run.result.missingImages));
  return run.result;
}

core::Result<core::JsonText> cmd_notes_export_all(const std::string& dest_dir) {
  auto r = notes_export_all(dest_dir);
  if (!r) return core::err(r.error());
  std::string text;
  core::JsonWriter out(text, false);
  out.begin_object();
  out.key("path");
  out.string(r->path);
  out.key("notes");
  out.uint(r->notes);
  out.key("folders");
  out.uint(r->folders);
  out.key("images");
  out.uint(r->images);
  out.key("missingImages");
  out.uint(r->missingImages);
  out.end_object();
  return core::JsonText{std::move(text)};
}

}  // namespace quillon::notes
