#include "notes/compile/compile_note.h"

#include <stdlib.h>

#include <functional>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "crypto/uuid.h"
#include "notes/compile/find_program.h"
#include "notes/images.h"
#include "notes/note_text.h"

namespace quillon::notes::compile {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDocumentMode = 0644;
constexpr uint32_t kFolderMode = 0755;
constexpr std::string_view kTarget = "notes/compile";

void info(const std::string& line) { app::session_log_line(app::LogLevel::Info, kTarget, line); }

using Stream = core::ProcessSpec::Stream;

bool pandoc_works(const fs::path& program) {
  auto r = core::env().run_process(
      {.argv = {program.string(), "--version"}, .stdin_empty = true, .out = Stream::Discard, .err = Stream::Discard});
  return r && r->exit_code == 0;
}

std::optional<fs::path> find_pandoc(const CompileOptions& o) {
  if (auto on_path = find_on_path({"pandoc"}, o.search_path); on_path && pandoc_works(*on_path)) return on_path;
  for (const auto& p : o.pandoc_at)
    if (is_program(p) && pandoc_works(p)) return p;
  return std::nullopt;
}

std::string name_of(const fs::path& p) { return p.has_filename() ? p.filename().string() : p.string(); }

std::string trim(std::string_view s) { return std::string(trim_white(s)); }

// What a compile put on disk, taken back when it fails before its end, last
// step first: the files and folders it made are removed and the files it
// replaced get their earlier content back, so a failed compile leaves the
// folder as it found it. done() keeps everything.
class Undo {
 public:
  Undo() = default;
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() {
    if (done_) return;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
  }
  void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void done() { done_ = true; }

 private:
  std::vector<std::function<void()>> steps_;
  bool done_ = false;
};

}  // namespace

std::optional<std::string> compile_docx(const fs::path& md, const fs::path& out, const CompileOptions& o) {
  auto pandoc = find_pandoc(o);
  if (!pandoc) {
    info("Pandoc not found on PATH or in standard install locations — skipping DOCX export");
    return std::nullopt;
  }
  const fs::path cwd = md.has_parent_path() ? md.parent_path() : fs::path(".");
  auto run = core::env().run_process({.argv = {pandoc->string(), "./" + name_of(md), "-o", "./" + name_of(out), "--from",
                                               "gfm+raw_html", "--standalone"},
                                      .stdin_empty = true,
                                      .out = Stream::Capture,
                                      .err = Stream::Capture,
                                      .cwd = cwd});
  if (!run) {
    info("Failed to spawn pandoc at " + pandoc->string() + ": " + run.error());
    return std::nullopt;
  }
  if (run->exit_code != 0) {
    const std::string status = run->exit_code ? fmt::format("Some({})", *run->exit_code) : "None";
    info("Pandoc exited with status " + status + ": " + trim(core::utf8_lossy(run->err)));
    return std::nullopt;
  }
  return core::utf8_lossy(out.string());
}

CompileOptions compile_options() {
  CompileOptions o;
  o.pdf = pdf_render_options();
  o.search_path = o.pdf.search_path;
  o.pandoc_at.push_back("/usr/local/bin/pandoc");
  if (auto home = core::env().home_dir()) o.pandoc_at.push_back(*home / ".local/bin/pandoc");
  return o;
}

std::string compile_stem(const std::string& base_path) {
  const std::string lower = unicode_lower(base_path);
  for (std::string_view ending : {".md", ".pdf", ".html", ".htm"})
    if (lower.ends_with(ending) && lower.size() == base_path.size())
      return base_path.substr(0, base_path.size() - ending.size());
  return base_path;
}

core::Result<CompileResult> compile_note(const std::string& base_path, const std::string& md_content,
                                         const std::string& html_content, const std::vector<std::string>& image_ids,
                                         const CompileOptions& options) {
  auto& env = core::env();
  const fs::path stem = compile_stem(base_path);
  if (stem.empty() || !stem.has_filename() || stem == stem.root_path())
    return core::err("Invalid path: no parent directory");
  const fs::path parent = stem.parent_path();
  if (!parent.empty() && !env.is_dir(parent))
    return core::err("Directory does not exist: " + core::utf8_lossy(parent.string()));

  // Everything that can fail without writing is settled first: the images
  // are read and a browser is known to be there.
  std::vector<std::pair<std::string, crypto::Bytes>> images;
  for (const auto& id : image_ids) {
    auto bytes = zimg_open(id);
    if (!bytes) return core::err("Failed to read image " + id + ": " + bytes.error());
    // The id names a file only as the one plain component it must be.
    if (!notes_image_id_valid(id)) return core::err("Failed to write image " + id + ": invalid image id");
    images.emplace_back(id, std::move(*bytes));
  }
  // Without a browser nothing starts, Pandoc included.
  if (!find_browser(options.pdf)) return core::err(std::string(kBrowserNotFound));

  CompileResult r;
  Undo undo;
  const fs::path md = stem.string() + ".md", pdf = stem.string() + ".pdf", assets = stem.string() + ".assets";
  // A Markdown file that is there already gets its text back; one that cannot
  // be read is not written over.
  auto earlier_md = env.read_file_if_exists(md);
  if (!earlier_md) return core::err("Failed to write markdown: " + earlier_md.error());
  undo.add([&env, md, earlier = std::move(*earlier_md)] {
    if (earlier) (void)env.write_file_atomic(md, *earlier, kDocumentMode);
    else (void)env.remove_file(md);
  });
  if (auto st = env.write_file_atomic(md, md_content, kDocumentMode); !st)
    return core::err("Failed to write markdown: " + st.error());
  r.mdPath = core::utf8_lossy(md.string());

  if (!images.empty()) {
    if (!env.exists(assets)) undo.add([&env, assets] { (void)env.remove_tree(assets); });
    if (auto st = env.create_dirs(assets, kFolderMode); !st)
      return core::err("Failed to create assets dir: " + st.error());
    for (const auto& [id, bytes] : images) {
      const fs::path file = assets / (id + ".png");
      if (!env.exists(file)) undo.add([&env, file] { (void)env.remove_file(file); });
      std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (auto st = env.write_file_atomic(file, data, kDocumentMode); !st)
        return core::err("Failed to write image " + id + ": " + st.error());
    }
    r.assetsDir = core::utf8_lossy(assets.string());
  }

  // Pandoc writes the Word file itself; an earlier one waits aside and comes
  // back when this compile makes none.
  const fs::path docx = stem.string() + ".docx";
  const fs::path earlier_docx = stem.string() + ".docx.earlier-" + crypto::new_uuid_v4();
  const bool had_docx = env.exists(docx);
  const bool docx_aside = had_docx && env.rename(docx, earlier_docx).ok();
  auto docx_back = [&env, docx, earlier_docx, had_docx, docx_aside] {
    if (docx_aside) (void)env.rename(earlier_docx, docx);
    else if (!had_docx) (void)env.remove_file(docx);
  };
  undo.add(docx_back);

  // Pandoc makes the Word file from the Markdown while the browser prints;
  // both are waited for. A thread that cannot start leaves the Word file to
  // after the PDF.
  std::optional<std::string> docx_made;
  auto word = core::spawn_thread("notes-docx", core::kDefaultThreadStack,
                                 [&] { docx_made = compile_docx(md, docx, options); });
  auto printed = notes_compile_runtime(html_content, options.pdf);
  core::Status pdf_written = printed ? env.write_file_atomic(pdf, *printed, kDocumentMode)
                                     : core::Status(core::err(printed.error()));
  if (word) word->join();
  if (!printed) return core::err(printed.error());
  if (!pdf_written) return core::err("Failed to write PDF: " + pdf_written.error());
  r.pdfPath = core::utf8_lossy(pdf.string());
  if (!word) docx_made = compile_docx(md, docx, options);
  undo.done();
  if (!docx_made) {
    docx_back();
  } else {
    if (docx_aside) (void)env.remove_file(earlier_docx);
    r.docxPath = docx_made;
  }
  return r;
}

}  // namespace quillon::notes::compile

namespace quillon::notes {

core::Result<core::JsonText> notes_compile_note(const std::string& base_path, const std::string& md_content,
                                                const std::string& html_content,
                                                const std::vector<std::string>& image_ids) {
  auto r = compile::compile_note(base_path, md_content, html_content, image_ids, compile::compile_options());
  if (!r) return core::err(r.error());
  std::string text;
  core::JsonWriter w(text, false);
  w.begin_object();
  w.key("mdPath");
  w.string(r->mdPath);
  w.key("pdfPath");
  w.string(r->pdfPath);
  if (r->assetsDir) {
    w.key("assetsDir");
    w.string(*r->assetsDir);
  }
  w.key("docxPath");
  if (r->docxPath) w.string(*r->docxPath);
  else w.null();
  w.end_object();
  return core::JsonText{text};
}

}  // namespace quillon::notes
