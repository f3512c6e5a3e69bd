#include "account/account_context.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace quillon::account {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<Service> services;
  std::optional<std::string> user;
};

Registry& registry() {
  static auto* r = new Registry();  // never destroyed: a sign-out may run at exit
  return *r;
}

std::vector<Service> snapshot() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  return r.services;
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void add_once(std::vector<std::string>& out, const std::string& name) {
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
}

// Depth-first over the dependencies, in registration order; a loop is
// reported once and not followed.
struct Orderer {
  const std::vector<Service>& services;
  std::map<std::string, size_t> index;
  std::vector<int> state;  // 0 new, 1 on the path, 2 placed
  std::vector<size_t> path;
  std::vector<size_t> order;
  std::vector<std::string> loops;

  explicit Orderer(const std::vector<Service>& s) : services(s), state(s.size(), 0) {
    for (size_t i = 0; i < s.size(); ++i) index.emplace(s[i].name, i);
    for (size_t i = 0; i < s.size(); ++i) visit(i);
  }
  void visit(size_t i) {
    if (state[i] == 2) return;
    if (state[i] == 1) {
      std::string text = "loop: ";
      auto from = std::find(path.begin(), path.end(), i);
      for (auto it = from; it != path.end(); ++it) text += services[*it].name + " -> ";
      loops.push_back(text + services[i].name);
      return;
    }
    state[i] = 1;
    path.push_back(i);
    for (const auto& dep : services[i].deps)
      if (auto it = index.find(dep); it != index.end()) visit(it->second);
    path.pop_back();
    state[i] = 2;
    order.push_back(i);
  }
};

std::vector<Service> build_order(const std::vector<Service>& services) {
  Orderer o(services);
  std::vector<Service> out;
  out.reserve(o.order.size());
  for (size_t i : o.order) out.push_back(services[i]);
  return out;
}

template <typename Pick>
std::vector<std::string> collect(Pick pick) {
  std::vector<std::string> out;
  for (const auto& s : snapshot())
    for (const auto& name : pick(s)) add_once(out, name);
  return out;
}

}  // namespace

void service_register(Service service) {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  for (auto& s : r.services)
    if (s.name == service.name) {
      s = std::move(service);
      return;
    }
  r.services.push_back(std::move(service));
}

void services_clear() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  r.services.clear();
}

std::vector<std::string> service_names() {
  std::vector<std::string> out;
  for (const auto& s : snapshot()) out.push_back(s.name);
  return out;
}

std::vector<Service> services_in_build_order() { return build_order(snapshot()); }

std::vector<std::string> services_missing(const std::vector<std::string>& required) {
  const auto services = snapshot();
  std::vector<std::string> out;
  std::set<std::string> names;
  for (const auto& s : services) names.insert(s.name);
  for (const auto& name : required)
    if (!names.count(name)) out.push_back(name);
  for (const auto& s : services) {
    for (const auto& dep : s.deps)
      if (!names.count(dep)) out.push_back(s.name + ": needs " + dep);
    auto check = [&](const char* what, const std::vector<std::string>& entries) {
      for (const auto& e : entries)
        if (!is_plain_name(e)) out.push_back(s.name + ": " + what + ": " + e);
    };
    check("files", s.files);
    check("folders", s.folders);
    check("stamped", s.stamped);
    for (const auto& st : s.stores)
      if (!is_plain_name(st.file)) out.push_back(s.name + ": stores: " + st.file);
  }
  Orderer o(services);
  out.insert(out.end(), o.loops.begin(), o.loops.end());
  return out;
}

std::vector<std::string> declared_files() {
  return collect([](const Service& s) { return s.files; });
}

std::vector<std::string> declared_store_files() {
  return collect([](const Service& s) {
    std::vector<std::string> files;
    for (const auto& st : s.stores) files.push_back(st.file);
    return files;
  });
}

std::vector<std::string> declared_folders() {
  return collect([](const Service& s) { return s.folders; });
}

std::vector<std::string> declared_stamped() {
  return collect([](const Service& s) { return s.stamped; });
}

std::vector<OutsideDecl> declared_outside() {
  std::vector<OutsideDecl> out;
  for (const auto& s : snapshot()) {
    if (!s.outside) continue;
    for (auto& d : s.outside()) {
      const auto folder = d.folder.lexically_normal();
      if (folder.empty() || std::any_of(out.begin(), out.end(), [&](const OutsideDecl& o) { return o.folder == folder; }))
        continue;
      out.push_back({folder, std::move(d.owns)});
    }
  }
  return out;
}

const std::vector<std::string>& device_entries() {
  // The device's settings of the program, where the backend and the other
  // outside services are, the signed-in session and the record of the
  // accounts that signed in here, the kept data of the other accounts and
  // each account's own folder (the vault's, the userfiles', tether's), the
  // logs, the running program's lock and socket; the network interfaces
  // tether may use, this machine's caret probe reports, the scratch
  // workspace of the desktop as it is laid out now, and this run's
  // temporary archives of tether's sends.
  static const std::vector<std::string> kEntries = {
      "auth.dat", "last_user_id.txt", "signed_in_accounts.json", "accounts", "vault", "userfiles", "tether", "logs",
      "backend.json", "crossref.json", "remote_monitor.json", "site.json", "piv.json", "updater.json",
      "proxy.json", "tab_server_key", "proxy_secret", "mouse_speed_baseline.txt", "bridge_files",
      "quillon.lock", "quillon.sock", "tether_lan.json", "caret-lab", "workspace_scratch.json", "tether-out",
  };
  return kEntries;
}

bool entry_is_declared(std::string_view name) {
  auto in = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  return in(device_entries()) || in(declared_files()) || in(declared_store_files()) || in(declared_folders());
}

void context_build(const std::string& user_id) {
  for (const auto& s : services_in_build_order())
    if (s.build) s.build();
  Registry& r = registry();
  std::lock_guard g(r.mu);
  r.user = user_id;
}

void context_stop() {
  auto order = services_in_build_order();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (it->stop) it->stop();
}

void context_destroy() {
  auto order = services_in_build_order();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    for (const auto& st : it->stores)
      if (st.reset) st.reset();
    if (it->destroy) it->destroy();
  }
  Registry& r = registry();
  std::lock_guard g(r.mu);
  r.user.reset();
}

std::optional<std::string> context_user() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  return r.user;
}

}  // namespace quillon::account
