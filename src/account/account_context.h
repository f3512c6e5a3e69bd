// The account context: everything that belongs to the signed-in account,
// as services that each module registers from its own wiring function
// (called by src/lib at start-up).
//
// A service names what it owns in the data folder (files, folders, the files
// that carry the account's ownerId stamp, its per-user stores with the step
// that forgets each), the folders outside it where the settings put the
// account's files, the services it needs built before it, and three
// steps: `build` at a sign-in, `stop` for the account's running jobs (run
// first at a sign-out or a user switch, each waiting for its job to end) and
// `destroy` when the account's state goes.
//
// Two orders: the declarations are listed in registration order (the order
// a user switch moves them; the wiring registers the services in that
// order), and the steps run in dependency order (a service after the ones it
// depends on, ties in registration order) for `build`, and in the reverse of
// it for `stop` and `destroy`.
//
// Whatever the services declare is the account's; the short device list
// (device_entries) names what stays with the device. Any thread; steps run
// without the registry's lock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::account {

// A per-user store: its file in the data folder and the step that forgets
// its value (the next use loads the file of the account then signed in) or
// reloads it at once.
struct StoreDecl {
  std::string file{};
  std::function<void()> reset{};
};

// A folder outside the data folder where the account's files are now (a
// media folder its settings name). A user switch keeps the entries the
// account owns there (all of them without `owns`) aside inside it, in
// ".zorva-kept/<account>", and the account's next sign-in brings them back.
struct OutsideDecl {
  std::filesystem::path folder{};
  std::function<bool(const std::string& name)> owns{};
};

struct Service {
  std::string name{};
  // Services built before this one (and stopped and destroyed after it).
  std::vector<std::string> deps{};
  // Per-account files and folders of the data folder, plain names.
  std::vector<std::string> files{};
  std::vector<std::string> folders{};
  // Files whose top-level "ownerId" tells whose data the folder holds.
  std::vector<std::string> stamped{};
  std::vector<StoreDecl> stores{};
  // Asked at a user switch, while the account's settings are still loaded.
  std::function<std::vector<OutsideDecl>()> outside{};
  std::function<void()> build{};
  std::function<void()> stop{};
  std::function<void()> destroy{};
};

// Adds a service; one with the same name is replaced in place.
void service_register(Service service);
// Forgets every registration (the wiring registers afresh).
void services_clear();
std::vector<std::string> service_names();
// The services, each after the ones it depends on (ties: registration
// order). A dependency that is absent or part of a loop is left out of the
// ordering constraints (services_missing names it).
std::vector<Service> services_in_build_order();

// What is wrong with the registrations, one text each: a required service
// absent ("autorun"), an absent dependency ("chains: needs quicklaunch"), a
// loop ("loop: a -> b -> a"), a declared entry that is no plain name of the
// data folder ("notes: files: a/b").
std::vector<std::string> services_missing(const std::vector<std::string>& required);

// The declarations, in registration order, each name once.
// Every per-account file (the services' `files`).
std::vector<std::string> declared_files();
// Every per-user store's file.
std::vector<std::string> declared_store_files();
std::vector<std::string> declared_folders();
std::vector<std::string> declared_stamped();
// The outside folders the services name now, in registration order, each
// folder once.
std::vector<OutsideDecl> declared_outside();

// The device's own entries of the data folder, which no account owns and a
// user switch never moves.
const std::vector<std::string>& device_entries();
// Whether a name in the data folder is an account's declared file or folder,
// or on the device list.
bool entry_is_declared(std::string_view name);

// The signed-in account's context. build: every `build` step in build
// order, then the context is that account's. stop: every `stop` step in
// reverse build order (the account's jobs; may run more than once). destroy:
// in reverse build order, each service's stores are forgotten (in their
// declared order) and then its `destroy` step runs; the context is no
// account's afterwards.
void context_build(const std::string& user_id);
void context_stop();
void context_destroy();
// The account whose context is built, none before a sign-in or after destroy.
std::optional<std::string> context_user();

}  // namespace quillon::account
