#include "shell/plugin_dialog.h"

#include <cstdlib>

#include "core/env.h"
#include "core/thread.h"
#include "platform/host/dialogs.h"
#include "shell/shell_threads.h"

namespace quillon::shell {

namespace {

using nlohmann::json;

InvokeReply ok(const json& v) { return InvokeReply{true, v.dump()}; }
InvokeReply fail(const std::string& text) { return InvokeReply{false, json(text).dump()}; }

// The dialog's options: the `options` member, or the arguments themselves.
const json& options_of(const json& args) {
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : args;
}

std::string text(const json& obj, const char* key, std::string fallback = "") {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flag(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

std::string default_title(const std::string& cmd, const json& o) {
  if (cmd == "open") return flag(o, "directory") ? "Select Folder" : "Open File";
  if (cmd == "save") return "Save File";
  return "Zorva Quillon";
}

std::string title_of(const std::string& cmd, const json& args) {
  const json& o = cmd == "message" ? args : options_of(args);
  return text(o, "title", default_title(cmd, o));
}

std::string ok_label(const json& args) { return text(args, "okLabel", "Ok"); }

// The invocation's answer from the chosen paths.
InvokeReply paths_reply(const std::string& cmd, const json& args, const std::optional<std::vector<std::string>>& paths) {
  if (!paths || paths->empty()) return ok(nullptr);
  if (cmd == "open" && flag(options_of(args), "multiple")) return ok(*paths);
  return ok(paths->front());
}

// Runs a program (argument vector, no shell) and collects its standard output.
core::Result<core::ProcessResult> run_capture(const std::vector<std::string>& argv) {
  auto run = core::env().run_process({.argv = argv, .out = core::ProcessSpec::Stream::Capture});
  if (!run) return core::err("could not start " + argv.front() + ": " + run.error());
  return run;
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    std::string line = s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty()) out.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

void zenity_dialog(const std::string& cmd, const json& args, InvokeResponder respond) {
  auto argv = zenity_arguments(cmd, args);
  auto started = shell_threads().spawn_named("dialog", [cmd, args, argv, respond] {
    auto run = run_capture(argv);
    if (!run) return respond(fail(run.error()));
    if (cmd == "message") {
      // zenity's message dialogs have one button; closing it counts as pressing it.
      return respond(ok(ok_label(args)));
    }
    if (run->exit_code != 0) return respond(ok(nullptr));  // cancelled (or ended by a signal)
    respond(paths_reply(cmd, args, split_lines(run->out)));
  });
  if (!started) respond(fail("the dialog could not be shown: " + started.error()));
}

void host_dialog(const std::string& cmd, const json& args, InvokeResponder respond) {
  using platform::host::DialogKind;
  DialogKind kind = cmd == "open" ? DialogKind::Open : cmd == "save" ? DialogKind::Save : DialogKind::Message;
  platform::host::dialogs_host().show(kind, title_of(cmd, args), [cmd, args, respond](const platform::host::DialogAnswer& a) {
    if (cmd == "message") return respond(ok(a.button.value_or(ok_label(args))));
    respond(paths_reply(cmd, args, a.paths));
  });
}

bool display_present() {
  return core::env().variable_text("DISPLAY").has_value();
}

}  // namespace

std::vector<std::string> zenity_arguments(const std::string& cmd, const json& args) {
  std::vector<std::string> argv{"zenity"};
  if (cmd == "message") {
    std::string kind = text(args, "kind", "info");
    argv.push_back(kind == "warning" ? "--warning" : kind == "error" ? "--error" : "--info");
    argv.push_back("--no-markup");
    argv.push_back("--title=" + title_of(cmd, args));
    argv.push_back("--text=" + text(args, "message"));
    argv.push_back("--ok-label=" + ok_label(args));
    return argv;
  }
  const json& o = options_of(args);
  argv.push_back("--file-selection");
  argv.push_back("--title=" + title_of(cmd, args));
  if (cmd == "save") argv.push_back("--save");
  if (cmd == "open" && flag(o, "directory")) argv.push_back("--directory");
  if (cmd == "open" && flag(o, "multiple")) {
    argv.push_back("--multiple");
    argv.push_back("--separator=\n");
  }
  if (auto p = text(o, "defaultPath"); !p.empty()) argv.push_back("--filename=" + p);
  if (auto f = o.find("filters"); f != o.end() && f->is_array()) {
    for (const auto& filter : *f) {
      if (!filter.is_object()) continue;
      std::string pattern;
      if (auto ex = filter.find("extensions"); ex != filter.end() && ex->is_array())
        for (const auto& e : *ex)
          if (e.is_string()) pattern += (pattern.empty() ? "*." : " *.") + e.get<std::string>();
      if (pattern.empty()) continue;
      argv.push_back("--file-filter=" + text(filter, "name", "Files") + " | " + pattern);
    }
  }
  return argv;
}

void dialog_plugin_command(const std::string& cmd, const Invocation& inv, const json& args, InvokeResponder respond) {
  if (cmd != "open" && cmd != "save" && cmd != "message")
    return respond(fail("Command " + inv.command + " is not available"));
  if (cmd == "message" && !args.contains("message"))
    return respond(fail("invalid args `message` for command `message`"));
  if (display_present()) return zenity_dialog(cmd, args, std::move(respond));
  host_dialog(cmd, args, std::move(respond));
}

}  // namespace quillon::shell
