// One key press that matches nothing, through the modal key maps and all
// twenty rows of the global shortcuts, with every shortcut setting filled
// and scroll keys armed (so their map compares its keys too); and the
// Text-Editor shortcut, which rows 1 to 13 compare and row 14 claims. Target
// under 5 us a press.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/posix_env.h"
#include "global_shortcuts/global_shortcuts.h"
#include "keyboard/hook_key_press.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_key_maps.h"
#include "keyboard/modal_mode.h"
#include "scroll_keys/modal_entry.h"
#include "scroll_keys/scroll_keys.h"
#include "settings/store/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;
using namespace quillon::keyboard;
using platform::macos::Key;

struct Folder {
  fs::path root;
  Folder() {
    root = fs::temp_directory_path() / ("quillon-bench-shortcuts-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    settings::settings_store_reset_for_testing();
    auto s = settings::settings_current().value();
    s.monitorHandlerEnabled = true;
    s.textEditorEnabled = true;
    s.monitorHandlerShortcut = "Ctrl+Alt+Shift+M";
    s.workspaceShortcut = "Ctrl+Alt+W";
    s.caseCycleShortcut = "Ctrl+Shift+U";
    s.autoPrettifyShortcut = "Ctrl+Alt+P";
    s.radialMenuShortcut = "Ctrl+Alt+R";
    s.mouseMenuShortcut = "Ctrl+Alt+Q";
    s.createSnippetShortcut = "Alt+Shift+S";
    s.ocrClipboardShortcut = "Ctrl+Alt+O";
    s.textEditorShortcut = "Ctrl+Alt+T";
    s.dictationAnchorCaptureShortcut = "Ctrl+Alt+D";
    s.tetherPushShortcut = "Ctrl+Alt+Y";
    s.toggleExpansionShortcut = "Ctrl+Alt+E";
    s.didivovuvShortcut = "Ctrl+Alt+V";
    s.expansionUndoerEnabled = true;
    s.expansionUndoerShortcut = "Ctrl+Alt+Z";
    s.selfishModeShortcut = "Ctrl+Alt+F";
    s.scrollKeysEnabled = true;
    s.scrollKeysShortcut = "Ctrl+Alt+S";
    (void)settings::settings_commit(s);
    KeyboardParts parts;
    parts.session_verified = [] { return true; };
    parts.frontmost_window = [] { return std::optional<FrontWindow>(FrontWindow{"com.example", "Editor", 1}); };
    // Row 14's press only notes the tap here (the feature's state is not timed).
    parts.prettify_press = [](Key) {};
    keyboard_connect(std::move(parts));
    modal_modes_set({scroll_keys::scroll_keys_modal_mode()});
    scroll_keys::scroll_keys_arm();
  }
  ~Folder() {
    scroll_keys::scroll_keys_disarm_job();
    settings::settings_store_reset_for_testing();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_KeyPressMatchingNothing(benchmark::State& state) {
  Folder f;
  const KeyPressArgs a{Key::KeyJ, true, true, false, false};
  for (auto _ : state) {
    bool claimed = modal_key_maps(a) || global_shortcuts::global_shortcuts(KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta});
    benchmark::DoNotOptimize(claimed);
  }
}
BENCHMARK(BM_KeyPressMatchingNothing);

// The Text-Editor shortcut: rows 1 to 13 compared, row 14 claims it.
void BM_KeyPressPrettifyRow(benchmark::State& state) {
  Folder f;
  const KeyChord press{Key::KeyT, true, true, false, false};
  for (auto _ : state) {
    bool claimed = global_shortcuts::global_shortcuts(press);
    benchmark::DoNotOptimize(claimed);
  }
}
BENCHMARK(BM_KeyPressPrettifyRow);

}  // namespace

BENCHMARK_MAIN();
