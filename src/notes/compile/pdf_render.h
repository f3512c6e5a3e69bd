// HTML to PDF through a Chromium-based browser over the DevTools protocol.
//
// Each render starts its own headless browser (the first of "chromium",
// "google-chrome", "google-chrome-stable", "microsoft-edge",
// "microsoft-edge-stable" on the search path) with a fresh profile folder
// and "--remote-debugging-port=0", reads the port from the profile's
// DevToolsActivePort file, opens about:blank, writes the document into it,
// waits until it has loaded, prints with printBackground and
// preferCSSPageSize (the document's CSS page rule sets paper and margins),
// and closes the browser. On every path the browser's process group is ended
// (killed once asked to close: nothing of its profile is kept) and waited
// for, and the profile folder removed. The profile lies in /dev/shm when the
// system has it, else in the temporary folder. "--no-sandbox" is passed only
// when running as root, where Chromium refuses to start otherwise.
//
// The render runs on a thread of its own with its own single-threaded run
// time; the caller waits for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quillon::notes::compile {

inline constexpr std::string_view kBrowserNotFound =
    "Chrome or Edge not found. Install Microsoft Edge or Google Chrome and try again.";

struct PdfRenderOptions {
  std::string search_path;  // a PATH value: where the browser is looked for
  std::chrono::milliseconds launch_timeout{30'000};
  std::chrono::milliseconds command_timeout{60'000};
};

// The options of the running program: its PATH.
PdfRenderOptions pdf_render_options();

// The browser a render would start, if one is installed.
std::optional<std::filesystem::path> find_browser(const PdfRenderOptions& options);

// The render on the calling thread (a run time of its own).
core::Result<std::string> notes_compile_pdf(const std::string& html, const PdfRenderOptions& options);
// The render on a fresh thread, waited for: "PDF render thread panicked"
// when that thread cannot run or ends abnormally.
core::Result<std::string> notes_compile_runtime(const std::string& html, const PdfRenderOptions& options);

}  // namespace quillon::notes::compile
