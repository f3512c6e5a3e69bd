// Compiling a note into files side by side: <stem>.md (the Markdown the page
// assembled), <stem>.assets/<id>.png (each listed image, its bytes as the
// image store returns them), <stem>.pdf (the page's HTML printed by a
// browser, pdf_render.h) and, when Pandoc is installed, <stem>.docx made
// from the Markdown. The stem is the chosen path without one ".md", ".pdf",
// ".html" or ".htm" ending (any letter case).
//
// Pandoc is looked for on the search path, then as /usr/local/bin/pandoc
// and ~/.local/bin/pandoc, and counts as found when "--version" succeeds. It
// runs in the Markdown file's folder with the two file names passed as
// "./<name>", so a name starting with "-" is never read as an option. A
// missing or failing Pandoc is an INFO line (target "notes/compile"), never
// a failure: the reply's docxPath is then null.
//
// The images are read and a browser is known to be installed before
// anything is written. Once the Markdown and the images are written, Pandoc
// runs on a thread of its own while the browser prints. A compile that fails
// takes back what it wrote: the files and the assets folder it made are
// removed, and a Markdown or Word file it replaced gets its earlier content
// back (an earlier Word file waits aside as "<stem>.docx.earlier-<id>" while
// Pandoc runs).
//
// Blocks its caller for the whole compile. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "notes/compile/pdf_render.h"

namespace quillon::notes::compile {

struct CompileOptions {
  PdfRenderOptions pdf;
  std::string search_path;                       // where "pandoc" is looked for first
  std::vector<std::filesystem::path> pandoc_at;  // then these, in order
};
// The running program's: its PATH and the standard install places.
CompileOptions compile_options();

struct CompileResult {
  std::string mdPath, pdfPath;
  std::optional<std::string> assetsDir, docxPath;
};

// The stem of a chosen path (see above).
std::string compile_stem(const std::string& base_path);

// The Word file made from the Markdown file `md`, or none with the reason
// logged.
std::optional<std::string> compile_docx(const std::filesystem::path& md, const std::filesystem::path& out,
                                        const CompileOptions& options);

core::Result<CompileResult> compile_note(const std::string& base_path, const std::string& md_content,
                                         const std::string& html_content, const std::vector<std::string>& image_ids,
                                         const CompileOptions& options);

}  // namespace quillon::notes::compile

namespace quillon::notes {

// The command: the program's options, the reply as JSON.
core::Result<core::JsonText> notes_compile_note(const std::string& base_path, const std::string& md_content,
                                                const std::string& html_content,
                                                const std::vector<std::string>& image_ids);

}  // namespace quillon::notes
