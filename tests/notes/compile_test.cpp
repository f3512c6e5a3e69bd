// Compiling a note: the stem of the chosen path, the checks before anything
// is written, the images copied as .png, the PDF printed by Chromium (read
// back with poppler), the Word file through Pandoc, missing or failing, and
// the programs as the environment sees them started and ended.
#include <signal.h>
#include <sys/stat.h>

#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "crypto/base64.h"
#include "notes/compile/compile_note.h"
#include "notes/compile/pdf_render.h"
#include "notes/image_commands.h"
#include "notes/notes_commands.h"
#include "notes_fixture.h"
#include "support/forwarding_env.h"

namespace quillon::notes::testing {
namespace {

using namespace quillon::notes::compile;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image-data";

// A document with the page rule of compiled notes and a red call-out box.
const std::string kHtml = R"(<!doctype html><html><head><style>
@page { size: A4; margin: 25mm 22mm 25mm 22mm; }
body { font-family: sans-serif; }
.box { background: #ff0000; height: 60mm; }
</style></head><body><h1>Compiled heading</h1><p>Hello compiled note</p><div class="box"></div></body></html>)";

void write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
}

// A folder holding only the named programs of /usr/bin, linked.
std::string only(const fs::path& dir, const std::vector<std::string>& programs) {
  fs::create_directories(dir);
  for (const auto& p : programs) fs::create_symlink("/usr/bin/" + p, dir / p);
  return dir.string();
}

std::string run_out(const std::vector<std::string>& argv) {
  auto r = core::env().run_process(
      {.argv = argv, .out = core::ProcessSpec::Stream::Capture, .err = core::ProcessSpec::Stream::Capture});
  EXPECT_TRUE(r.ok() && r->exit_code == 0) << argv[0] << (r ? r->err : r.error());
  return r ? r->out : "";
}

TEST(CompileStem, OneKnownEndingIsCutInAnyCase) {
  struct Case {
    const char* base;
    const char* stem;
  } cases[] = {
      {"/docs/Report.PDF", "/docs/Report"}, {"/docs/Report.md", "/docs/Report"},
      {"/docs/Report.markdown", "/docs/Report.markdown"}, {"/docs/a.md.pdf", "/docs/a.md"},
      {"/docs/x.HTM", "/docs/x"}, {"/docs/x.html", "/docs/x"}, {"/docs/x", "/docs/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(compile_stem(c.base), c.stem) << c.base;
}

TEST_F(NotesTest, PathsAreCheckedBeforeAnythingIsWrittenAndAMissingBrowserStartsNothing) {
  CompileOptions o;
  o.pdf.search_path = (root_.path() / "empty-bin").string();
  EXPECT_EQ(compile_note("/", "md", kHtml, {}, o).error(), "Invalid path: no parent directory");
  EXPECT_EQ(compile_note("", "md", kHtml, {}, o).error(), "Invalid path: no parent directory");
  const fs::path missing = root_.path() / "no" / "such";
  EXPECT_EQ(compile_note((missing / "x").string(), "md", kHtml, {}, o).error(),
            "Directory does not exist: " + missing.string());
  EXPECT_FALSE(fs::exists(missing));

  const fs::path out = root_.path() / "out";
  fs::create_directories(out);
  EXPECT_EQ(compile_note((out / "n.pdf").string(), "# md", kHtml, {}, o).error(), std::string(kBrowserNotFound));
  // An image the store does not know ends the compile as well.
  EXPECT_EQ(compile_note((out / "m").string(), "md", kHtml, {"0f8fad5b-d9cb-469f-a165-70867728950e"}, o).error(),
            "Failed to read image 0f8fad5b-d9cb-469f-a165-70867728950e: Image not registered: "
            "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_TRUE(fs::is_empty(out)) << "neither wrote anything";
}

// A compile that fails takes back what it wrote: the files and the assets
// folder it made go, and the files it replaced get their earlier content.
TEST_F(NotesTest, AFailedCompileLeavesTheFolderAsItFoundIt) {
  hold_notes_key();
  auto note = cmd_notes_create(NoteCreate{"N", "", std::nullopt});
  ASSERT_TRUE(note.ok());
  const std::string note_id = nlohmann::json::parse(note->text)["id"];
  const std::string image =
      nlohmann::json::parse(notes_img_save(note_id, crypto::base64_encode(crypto::as_bytes(kPng))).value().text)["id"];
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  write_script(bin / "chromium", "exit 3\n");
  // A Pandoc that writes the Word file it is asked for.
  write_script(bin / "pandoc", "[ \"$1\" = --version ] && exit 0\necho made > \"$3\"\n");
  CompileOptions o;
  o.search_path = o.pdf.search_path = bin.string();
  const fs::path dir = root_.path() / "docs";
  fs::create_directories(dir);
  write_file(dir / "n.md", "earlier text");
  write_file(dir / "n.docx", "earlier document");
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().lexically_relative(dir).string());
    return names;
  };
  const auto before = listing();

  for (const char* base : {"n.pdf", "fresh"}) {
    auto r = compile_note((dir / base).string(), "# new", kHtml, {image}, o);
    EXPECT_EQ(r.error(), "Failed to launch browser: the browser exited before it was ready") << base;
    EXPECT_EQ(listing(), before) << base;
  }
  EXPECT_EQ(read_file(dir / "n.md"), "earlier text");
  EXPECT_EQ(read_file(dir / "n.docx"), "earlier document");
}

TEST_F(NotesTest, ABrowserThatFailsIsEndedAndItsProfileRemoved) {
  // A "browser" that announces a DevTools port nobody listens on, then waits.
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  write_script(bin / "chromium", R"(for a in "$@"; do case "$a" in --user-data-dir=*) d="${a#--user-data-dir=}";; esac; done
echo $$ > ")" + (bin / "pid").string() + R"("
echo "$d" > ")" + (bin / "profile").string() + R"("
printf '1\n/devtools/browser/x\n' > "$d/DevToolsActivePort"
exec sleep 600
)");
  PdfRenderOptions o;
  o.search_path = bin.string();
  auto r = notes_compile_runtime(kHtml, o);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Failed to launch browser: ")) << r.error();
  const pid_t pid = std::stoi(read_file(bin / "pid"));
  EXPECT_EQ(::kill(pid, 0), -1) << "the browser process is gone";
  std::string profile = read_file(bin / "profile");
  profile.pop_back();
  EXPECT_FALSE(fs::exists(profile));

  // One that exits at once is reported without waiting for the time-out.
  write_script(bin / "chromium", "exit 3\n");
  EXPECT_EQ(notes_compile_runtime(kHtml, o).error(), "Failed to launch browser: the browser exited before it was ready");
}

TEST_F(NotesTest, ACompiledNoteHasItsMarkdownImagesPdfAndWordFile) {
  hold_notes_key();
  auto note = cmd_notes_create(NoteCreate{"N", "", std::nullopt});
  ASSERT_TRUE(note.ok());
  const std::string note_id = nlohmann::json::parse(note->text)["id"];
  const std::string gif = "GIF89a-not-really-a-png";
  const std::string image =
      nlohmann::json::parse(notes_img_save(note_id, crypto::base64_encode(crypto::as_bytes(gif))).value().text)["id"];

  const fs::path dir = root_.path() / "docs";
  fs::create_directories(dir);
  CompileOptions o = compile_options();
  auto r = compile_note((dir / "out.PDF").string(), "# Compiled heading\n\nHello compiled note\n\n![](./out.assets/" +
                                                        image + ".png)\n",
                        kHtml, {image}, o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->mdPath, (dir / "out.md").string());
  EXPECT_EQ(r->pdfPath, (dir / "out.pdf").string());
  EXPECT_EQ(r->assetsDir, (dir / "out.assets").string());
  EXPECT_EQ(read_file(dir / "out.assets" / (image + ".png")), gif) << "the bytes as stored, named .png";

  // The PDF: A4, the text, and the red box printed (backgrounds on).
  const std::string info = run_out({"pdfinfo", (dir / "out.pdf").string()});
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  EXPECT_NE(run_out({"pdftotext", (dir / "out.pdf").string(), "-"}).find("Hello compiled note"), std::string::npos);
  run_out({"pdftoppm", "-r", "20", "-f", "1", "-l", "1", (dir / "out.pdf").string(), (dir / "page").string()});
  const std::string ppm = read_file(dir / "page-1.ppm");
  // "P6\n<w> <h>\n255\n" then RGB triples.
  size_t at = 0;
  for (int lines = 0; lines < 3; ++lines) at = ppm.find('\n', at) + 1;
  int red = 0;
  for (size_t i = at; i + 2 < ppm.size(); i += 3)
    if (static_cast<uint8_t>(ppm[i]) > 200 && static_cast<uint8_t>(ppm[i + 1]) < 60 && static_cast<uint8_t>(ppm[i + 2]) < 60)
      ++red;
  EXPECT_GT(red, 100) << "the box's background colour is printed";

  // The Word file holds the text.
  ASSERT_TRUE(r->docxPath.has_value());
  EXPECT_EQ(*r->docxPath, (dir / "out.docx").string());
  EXPECT_NE(run_out({"pandoc", (dir / "out.docx").string(), "-t", "plain"}).find("Hello compiled note"),
            std::string::npos);
}

TEST_F(NotesTest, TheWordFileIsBestEffortAndItsFileNamesNeverBecomeOptions) {
  const fs::path dir = root_.path() / "docs";
  fs::create_directories(dir);
  write_file(dir / "-o.md", "Dash *named*\n");
  CompileOptions none;
  none.search_path = only(root_.path() / "no-pandoc", {});
  EXPECT_EQ(compile_docx(dir / "-o.md", dir / "-o.docx", none), std::nullopt);
  EXPECT_NE(log().find("[notes/compile] Pandoc not found on PATH or in standard install locations — skipping DOCX export"),
            std::string::npos);

  // A name starting with "-" reaches Pandoc as a file, never as an option.
  CompileOptions real;
  real.search_path = only(root_.path() / "with-pandoc", {"pandoc"});
  EXPECT_EQ(compile_docx(dir / "-o.md", dir / "-o.docx", real), (dir / "-o.docx").string());
  EXPECT_NE(run_out({"pandoc", (dir / "-o.docx").string(), "-t", "plain"}).find("Dash named"), std::string::npos);

  // A Pandoc that fails: its status and trimmed error output are logged.
  const fs::path bin = root_.path() / "bad";
  fs::create_directories(bin);
  write_script(bin / "pandoc", "[ \"$1\" = --version ] && exit 0\necho '  bad input  ' >&2\nexit 1\n");
  CompileOptions bad;
  bad.search_path = bin.string();
  EXPECT_EQ(compile_docx(dir / "-o.md", dir / "x.docx", bad), std::nullopt);
  EXPECT_NE(log().find("[notes/compile] Pandoc exited with status Some(1): bad input\n"), std::string::npos);
  // Found only in a standard place.
  CompileOptions fallback;
  fallback.search_path = none.search_path;
  fallback.pandoc_at = {bin / "missing", "/usr/bin/pandoc"};
  EXPECT_EQ(compile_docx(dir / "-o.md", dir / "y.docx", fallback), (dir / "y.docx").string());
}

// An environment that records the programs it is asked to start: it refuses
// those `refuse` names (answering its reason), and hands back for the others
// a stand-in that runs until terminated, or, waited for, ends with 0.
class ProgramsEnv final : public quillon::testing::ForwardingEnv {
 public:
  struct Started {
    core::ProcessSpec spec;
    bool terminated = false;
  };
  class StandIn final : public core::Process {
   public:
    StandIn(ProgramsEnv& env, size_t at) : env_(env), at_(at) {}
    core::Result<core::ProcessResult> wait() override { return core::ProcessResult{0, "", ""}; }
    bool ended() override { return env_.started(at_).terminated; }
    void terminate(std::chrono::milliseconds) override {
      std::lock_guard lk(env_.lock_);
      env_.started_[at_].terminated = true;
    }

   private:
    ProgramsEnv& env_;
    size_t at_;
  };

  std::function<std::optional<std::string>(const core::ProcessSpec&)> refuse;

  core::Result<std::unique_ptr<core::Process>> start_process(const core::ProcessSpec& spec) override {
    std::lock_guard lk(lock_);
    started_.push_back({spec, false});
    if (auto reason = refuse ? refuse(spec) : std::nullopt) return core::err(*reason);
    return std::unique_ptr<core::Process>(new StandIn(*this, started_.size() - 1));
  }
  Started started(size_t i) {
    std::lock_guard lk(lock_);
    return started_.at(i);
  }
  size_t count() {
    std::lock_guard lk(lock_);
    return started_.size();
  }

 private:
  std::mutex lock_;
  std::vector<Started> started_;
};

std::string arg_value(const std::vector<std::string>& argv, const std::string& prefix) {
  for (const auto& a : argv)
    if (a.starts_with(prefix)) return a.substr(prefix.size());
  return {};
}

TEST_F(NotesTest, ABrowserThatNeverAnswersIsTerminatedWithItsGroupAndItsProfileRemoved) {
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  write_script(bin / "chromium", "exit 0\n");
  auto programs = std::make_shared<ProgramsEnv>();
  core::ScopedEnv scoped(programs);
  PdfRenderOptions o;
  o.search_path = bin.string();
  o.launch_timeout = std::chrono::milliseconds(50);

  auto r = notes_compile_runtime(kHtml, o);
  EXPECT_EQ(r.error(), "Failed to launch browser: the browser did not open its DevTools port in time");
  ASSERT_EQ(programs->count(), 1u);
  const auto browser = programs->started(0);
  EXPECT_TRUE(browser.terminated) << "a browser that was started is always ended";
  EXPECT_TRUE(browser.spec.own_group) << "in a group of its own, so its helpers end with it";
  EXPECT_EQ(browser.spec.argv.at(0), (bin / "chromium").string());
  EXPECT_EQ(arg_value(browser.spec.argv, "--remote-debugging-port="), "0");
  EXPECT_EQ(std::count(browser.spec.argv.begin(), browser.spec.argv.end(), "--no-sandbox"), ::geteuid() == 0 ? 1 : 0);
  const std::string profile = arg_value(browser.spec.argv, "--user-data-dir=");
  ASSERT_FALSE(profile.empty());
  EXPECT_FALSE(fs::exists(profile)) << "the profile folder is removed";

  // A browser the system cannot start: its reason, and no folder left.
  programs->refuse = [](const core::ProcessSpec&) { return std::optional<std::string>("Resource temporarily unavailable"); };
  EXPECT_EQ(notes_compile_runtime(kHtml, o).error(), "Failed to launch browser: Resource temporarily unavailable");
  EXPECT_FALSE(fs::exists(arg_value(programs->started(1).spec.argv, "--user-data-dir=")));
}

TEST_F(NotesTest, PandocStartsOnlyOnceABrowserIsFoundAndIsWaitedForWhateverThePrintGives) {
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  write_script(bin / "pandoc", "exit 0\n");
  const fs::path dir = root_.path() / "docs";
  fs::create_directories(dir);
  auto programs = std::make_shared<ProgramsEnv>();
  core::ScopedEnv scoped(programs);
  CompileOptions o;
  o.search_path = o.pdf.search_path = bin.string();
  o.pdf.launch_timeout = std::chrono::milliseconds(50);

  // No browser: its text, and no program at all, Pandoc included.
  EXPECT_EQ(compile_note((dir / "n.md").string(), "# n", kHtml, {}, o).error(), std::string(kBrowserNotFound));
  EXPECT_EQ(programs->count(), 0u);
  EXPECT_FALSE(fs::exists(dir / "n.md"));

  // A browser that never answers: its error, once Pandoc has been waited for.
  write_script(bin / "chromium", "exit 0\n");
  EXPECT_EQ(compile_note((dir / "n.md").string(), "# n", kHtml, {}, o).error(),
            "Failed to launch browser: the browser did not open its DevTools port in time");
  ASSERT_EQ(programs->count(), 3u) << "the browser, \"pandoc --version\" and the conversion";
  std::vector<std::string> conversion;
  for (size_t i = 0; i < 3; ++i) {
    const auto started = programs->started(i);
    if (started.spec.argv.at(0) == (bin / "chromium").string()) EXPECT_TRUE(started.terminated);
    else if (started.spec.argv.size() > 2) conversion = started.spec.argv;
  }
  EXPECT_EQ(conversion, (std::vector<std::string>{(bin / "pandoc").string(), "./n.md", "-o", "./n.docx", "--from",
                                                  "gfm+raw_html", "--standalone"}));
  EXPECT_FALSE(fs::exists(dir / "n.pdf"));
  EXPECT_FALSE(fs::exists(dir / "n.md")) << "a failed compile takes its Markdown back";
}

TEST_F(NotesTest, PandocRunsInTheMarkdownsFolderWithItsNamesAsFilesAndAFailedStartIsLogged) {
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  write_script(bin / "pandoc", "exit 0\n");
  const fs::path dir = root_.path() / "docs";
  auto programs = std::make_shared<ProgramsEnv>();
  // "--version" runs; the conversion itself cannot start.
  programs->refuse = [](const core::ProcessSpec& spec) -> std::optional<std::string> {
    if (spec.argv.size() == 2 && spec.argv[1] == "--version") return std::nullopt;
    return "Permission denied";
  };
  core::ScopedEnv scoped(programs);
  CompileOptions o;
  o.search_path = bin.string();
  EXPECT_EQ(compile_docx(dir / "-x.md", dir / "-x.docx", o), std::nullopt);
  ASSERT_EQ(programs->count(), 2u);
  const auto run = programs->started(1).spec;
  EXPECT_EQ(run.argv, (std::vector<std::string>{(bin / "pandoc").string(), "./-x.md", "-o", "./-x.docx", "--from",
                                                 "gfm+raw_html", "--standalone"}));
  EXPECT_EQ(run.cwd, dir);
  EXPECT_NE(log().find("[notes/compile] Failed to spawn pandoc at " + (bin / "pandoc").string() + ": Permission denied"),
            std::string::npos);
}

}  // namespace
}  // namespace quillon::notes::testing
