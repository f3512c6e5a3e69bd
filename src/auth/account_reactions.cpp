#include "auth/account_reactions.h"

#include <algorithm>
#include <mutex>

namespace quillon::auth {

namespace {

std::mutex g_mu;
AccountReactions& registry() {
  static auto* r = new AccountReactions();  // never destroyed: sign-out may run at exit
  return *r;
}

// What the features built so far must have registered, list by list.
struct Required {
  const char* list;
  std::vector<NamedReaction> AccountReactions::*member;
  std::vector<const char*> names;
};
const std::vector<Required>& required() {
  static const std::vector<Required> r = {
      {"sign_out", &AccountReactions::sign_out, {"key_buffer", "vault", "local_bridge", "accountability_timer", "prettify", "grammarify",
                                                "autorun"}},
      {"local_cleanup", &AccountReactions::local_cleanup, {"zcrypt", "tether"}},
      {"user_switch",
       &AccountReactions::user_switch,
       {"key_buffer", "vault", "local_bridge", "zcrypt", "seal_rollout", "zc_state", "accountability_timer",
        "prettify", "grammarify", "references", "sync", "tether", "autorun"}},
      {"user_switch_fresh", &AccountReactions::user_switch_fresh, {"sync"}},
      {"windows_reset", &AccountReactions::windows_reset, {"input_indicators", "windows", "cursor_follower", "context_menu"}},
      {"signed_in", &AccountReactions::signed_in, {"prewarm", "zcrypt_key_tasks", "notes_seal_pass", "tether_reconcile"}},
      {"initial_sync_trouble", &AccountReactions::initial_sync_trouble, {"cue"}},
  };
  return r;
}

}  // namespace

void account_reactions_set(AccountReactions reactions) {
  std::lock_guard g(g_mu);
  registry() = std::move(reactions);
}

AccountReactions account_reactions() {
  std::lock_guard g(g_mu);
  return registry();
}

void account_reactions_run(const std::vector<NamedReaction>& list) {
  for (const auto& [name, fn] : list)
    if (fn) fn();
}

std::vector<std::string> account_reactions_missing() {
  auto r = account_reactions();
  std::vector<std::string> out;
  for (const char* name : {"references"})
    if (std::none_of(r.user_switch_wipe.begin(), r.user_switch_wipe.end(),
                     [&](const WipeReaction& w) { return w.name == name && w.wipe; }))
      out.push_back(std::string("user_switch_wipe: ") + name);
  for (const auto& req : required()) {
    const auto& list = r.*(req.member);
    for (const char* name : req.names) {
      bool present = std::any_of(list.begin(), list.end(),
                                 [&](const NamedReaction& n) { return n.first == name && n.second; });
      if (!present) out.push_back(std::string(req.list) + ": " + name);
    }
  }
  return out;
}

}  // namespace quillon::auth
