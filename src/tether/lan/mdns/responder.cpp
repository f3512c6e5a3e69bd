#include "tether/lan/mdns/responder.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace quillon::tether::mdns {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool listed(const std::vector<Record>& known, const Record& r) {
  return std::any_of(known.begin(), known.end(),
                     [&](const Record& k) { return k.same_data(r) && k.ttl >= r.ttl / 2; });
}

void add_unique(std::vector<Record>& to, const Record& r) {
  for (const auto& x : to)
    if (x.same_data(r)) return;
  to.push_back(r);
}

}  // namespace

std::string ServiceInfo::full_name() const { return instance + "." + type; }

std::optional<std::string> ServiceInfo::property(std::string_view key) const {
  for (const auto& [k, v] : properties)
    if (names_equal(k, key)) return v;
  return std::nullopt;
}

// --- BrowseChannel ---

std::optional<BrowseEvent> BrowseChannel::next(std::chrono::milliseconds wait) {
  std::unique_lock lk(mu_);
  clock_.wait_for(lk, cv_, wait, [&] { return closed_ || !events_.empty(); });
  if (events_.empty()) return std::nullopt;
  BrowseEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void BrowseChannel::push(BrowseEvent e) {
  std::lock_guard g(mu_);
  if (closed_) return;
  events_.push_back(std::move(e));
  cv_.notify_all();
}

void BrowseChannel::close() {
  std::lock_guard g(mu_);
  closed_ = true;
  cv_.notify_all();
}

// --- MdnsDaemon ---

struct MdnsDaemon::Registration {
  enum class State { Probing, Announcing, Live } state = State::Probing;
  ServiceInfo info;
  int probes_sent = 0;
  int announces_sent = 0;
  core::SteadyTime next{};
};

struct MdnsDaemon::Browse {
  std::string type;
  std::shared_ptr<BrowseChannel> channel;
  std::map<std::string, ServiceInfo> resolved;  // by lower-case full name
  std::map<std::string, core::SteadyTime> asked;
  std::chrono::seconds interval = kBrowseFirstInterval;
  core::SteadyTime next_query{};
};

MdnsDaemon::MdnsDaemon(std::unique_ptr<DatagramTransport> transport, Options options)
    : transport_(std::move(transport)), clock_(options.clock ? options.clock : &core::clock()) {
  if (!options.own_thread) return;
  auto t = core::spawn_thread(kDaemonThreadName, core::kDefaultThreadStack, [this] {
    while (true) {
      {
        std::lock_guard g(mu_);
        if (stopped_) return;
      }
      poll(kPollWait);
    }
  });
  if (t) thread_ = std::move(*t);
  else thread_error_ = t.error();
}

MdnsDaemon::~MdnsDaemon() { shutdown(); }

core::Status MdnsDaemon::started() const {
  if (!thread_error_.empty()) return core::err(thread_error_);
  return core::ok_status();
}

std::vector<Record> MdnsDaemon::records_of(const Registration& r, uint32_t ttl_scale) {
  const ServiceInfo& s = r.info;
  std::vector<Record> out;
  Record ptr;
  ptr.name = s.type;
  ptr.type = kTypePtr;
  ptr.ttl = kOtherTtl * ttl_scale;
  ptr.target = s.full_name();
  out.push_back(ptr);
  Record srv;
  srv.name = s.full_name();
  srv.type = kTypeSrv;
  srv.cache_flush = true;
  srv.ttl = kHostTtl * ttl_scale;
  srv.port = s.port;
  srv.target = s.host;
  out.push_back(srv);
  Record txt;
  txt.name = s.full_name();
  txt.type = kTypeTxt;
  txt.cache_flush = true;
  txt.ttl = kOtherTtl * ttl_scale;
  for (const auto& [k, v] : s.properties) txt.txt.push_back(k + "=" + v);
  out.push_back(txt);
  const auto addresses = s.addresses.empty() ? transport_->interface_addresses() : s.addresses;
  for (const auto& a : addresses) {
    Record rec;
    rec.name = s.host;
    rec.type = kTypeA;
    rec.cache_flush = true;
    rec.ttl = kHostTtl * ttl_scale;
    rec.address = a;
    out.push_back(rec);
  }
  return out;
}

void MdnsDaemon::send(const DnsMessage& m, const std::optional<Endpoint>& to) {
  if (auto bytes = dns_encode(m)) (void)transport_->send(*bytes, to);
}

core::Status MdnsDaemon::register_service(ServiceInfo info) {
  if (info.type.empty() || info.instance.empty() || info.host.empty()) return core::err("incomplete service");
  if (!dns_encode(DnsMessage{0, false, {{info.full_name(), kTypeAny, false}, {info.host, kTypeA, false}}, {}, {}, {}}))
    return core::err("bad service name");
  std::lock_guard g(mu_);
  if (stopped_) return core::err("daemon shut down");
  for (const auto& r : registrations_)
    if (names_equal(r->info.full_name(), info.full_name())) return core::err("service already registered");
  auto r = std::make_unique<Registration>();
  r->info = std::move(info);
  r->next = clock().now();
  send_probe(*r);
  registrations_.push_back(std::move(r));
  return core::ok_status();
}

core::Status MdnsDaemon::unregister(const std::string& full_name) {
  std::lock_guard g(mu_);
  auto it = std::find_if(registrations_.begin(), registrations_.end(),
                         [&](const auto& r) { return names_equal(r->info.full_name(), full_name); });
  if (it == registrations_.end()) return core::err("service not registered");
  if ((*it)->state != Registration::State::Probing) {
    DnsMessage bye;
    bye.response = true;
    bye.answers = records_of(**it, 0);
    send(bye);
  }
  registrations_.erase(it);
  return core::ok_status();
}

std::shared_ptr<BrowseChannel> MdnsDaemon::browse(const std::string& type) {
  auto b = std::make_unique<Browse>();
  b->type = type;
  b->channel = std::make_shared<BrowseChannel>(clock());
  auto channel = b->channel;
  std::lock_guard g(mu_);
  if (stopped_) {
    channel->close();
    return channel;
  }
  browse_query(*b);
  resolve_pass(*b);  // what the cache already knows
  browses_.push_back(std::move(b));
  return channel;
}

void MdnsDaemon::shutdown() {
  {
    std::lock_guard g(mu_);
    if (stopped_) return;
    DnsMessage bye;
    bye.response = true;
    for (const auto& r : registrations_)
      if (r->state != Registration::State::Probing)
        for (auto& rec : records_of(*r, 0)) bye.answers.push_back(std::move(rec));
    if (!bye.answers.empty()) send(bye);
    registrations_.clear();
    for (auto& b : browses_) b->channel->close();
    browses_.clear();
    stopped_ = true;
  }
  if (thread_.joinable()) thread_.join();
  transport_->close();
}

size_t MdnsDaemon::cached_records() {
  std::lock_guard g(mu_);
  return cache_.size();
}

bool MdnsDaemon::announced(const std::string& full_name) {
  std::lock_guard g(mu_);
  for (const auto& r : registrations_)
    if (names_equal(r->info.full_name(), full_name)) return r->state != Registration::State::Probing;
  return false;
}

void MdnsDaemon::poll(std::chrono::milliseconds wait) {
  auto first = transport_->receive(wait);
  std::lock_guard g(mu_);
  if (stopped_) return;
  const auto now = clock().now();
  size_t read = 0;
  for (auto d = std::move(first); d; d = ++read < kMaxDatagramsPerPoll
                                              ? transport_->receive(std::chrono::milliseconds(0))
                                              : std::nullopt)
    if (limiter_.admit(d->from.address, now)) handle(*d);
  run_timers();
  expire_cache();
  // Answers only change what a browse sees when the cache changed; the
  // questions for incomplete instances are due at most once a second.
  if (cache_changed_ || now - last_resolve_ >= kBrowseFirstInterval) {
    cache_changed_ = false;
    last_resolve_ = now;
    for (auto& b : browses_) resolve_pass(*b);
  }
}

void MdnsDaemon::handle(const Datagram& d) {
  auto m = dns_decode(d.bytes);
  if (!m) return;  // not ours to judge: another responder's packet we cannot read
  if (m->response)
    handle_response(*m);
  else
    handle_query(*m, d.from);
}

void MdnsDaemon::handle_query(const DnsMessage& m, const Endpoint& from) {
  std::vector<Record> answers, additionals;
  for (const auto& q : m.questions) {
    for (const auto& r : registrations_) {
      if (r->state == Registration::State::Probing) continue;
      auto recs = records_of(*r, 1);
      const ServiceInfo& s = r->info;
      auto want = [&](uint16_t t) { return q.type == t || q.type == kTypeAny; };
      for (const auto& rec : recs) {
        bool answer = false, extra = false;
        if (names_equal(q.name, s.type) && want(kTypePtr)) {
          answer = rec.type == kTypePtr;
          extra = !answer;
        } else if (names_equal(q.name, s.full_name()) && (want(kTypeSrv) || want(kTypeTxt))) {
          answer = (rec.type == kTypeSrv && want(kTypeSrv)) || (rec.type == kTypeTxt && want(kTypeTxt));
          extra = rec.type == kTypeA;
        } else if (names_equal(q.name, s.host) && want(kTypeA)) {
          answer = rec.type == kTypeA;
        }
        if (answer && !listed(m.answers, rec)) add_unique(answers, rec);
        if (extra) add_unique(additionals, rec);
      }
    }
  }
  if (answers.empty()) return;
  std::erase_if(additionals, [&](const Record& a) { return listed(answers, a); });
  DnsMessage out;
  out.response = true;
  out.answers = std::move(answers);
  out.additionals = std::move(additionals);
  if (from.port != kMdnsPort) {
    // A one-shot querier: a unicast answer that echoes its id and questions.
    out.id = m.id;
    out.questions = m.questions;
    send(out, from);
    return;
  }
  send(out);
}

void MdnsDaemon::handle_response(const DnsMessage& m) {
  std::vector<const Record*> all;
  for (const auto& r : m.answers) all.push_back(&r);
  for (const auto& r : m.additionals) all.push_back(&r);
  // A claim on one of our names with other data is a conflict: probe again.
  for (auto& reg : registrations_) {
    auto ours = records_of(*reg, 1);
    for (const Record* r : all) {
      if (r->ttl == 0 || r->type == kTypePtr) continue;
      if (!names_equal(r->name, reg->info.full_name()) && !names_equal(r->name, reg->info.host)) continue;
      const bool same = std::any_of(ours.begin(), ours.end(), [&](const Record& o) { return o.same_data(*r); });
      if (same) continue;
      reg->state = Registration::State::Probing;
      reg->probes_sent = 0;
      reg->announces_sent = 0;
      reg->next = clock().now() + kConflictPause;
      break;
    }
  }
  const auto now = clock().now();
  // Records with the cache-flush bit replace what was cached under their name
  // and type, except the other records of this same packet.
  for (const Record* r : all) {
    if (!r->cache_flush) continue;
    const size_t erased = std::erase_if(cache_, [&](const CacheEntry& e) {
      if (e.record.type != r->type || !names_equal(e.record.name, r->name)) return false;
      return std::none_of(all.begin(), all.end(), [&](const Record* x) { return x->same_data(e.record); });
    });
    if (erased) cache_changed_ = true;
  }
  for (const Record* r : all) {
    if (r->type != kTypePtr && r->type != kTypeSrv && r->type != kTypeTxt && r->type != kTypeA) continue;
    const auto expires = now + std::chrono::seconds(r->ttl);
    auto it = std::find_if(cache_.begin(), cache_.end(), [&](const CacheEntry& e) { return e.record.same_data(*r); });
    if (it != cache_.end()) {
      it->record.ttl = r->ttl;
      it->expires = expires;
      it->heard = ++heard_;
    } else {
      cache_.push_back({*r, expires, ++heard_});
      cache_changed_ = true;
    }
  }
  cap_cache();
}

void MdnsDaemon::cap_cache() {
  if (cache_.size() <= kMaxCachedRecords) return;
  // The records heard from longest ago go: every `heard` is distinct, so the
  // cut below drops exactly the surplus.
  const size_t surplus = cache_.size() - kMaxCachedRecords;
  std::vector<uint64_t> heard;
  heard.reserve(cache_.size());
  for (const auto& e : cache_) heard.push_back(e.heard);
  std::nth_element(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(surplus - 1), heard.end());
  const uint64_t cut = heard[surplus - 1];
  std::erase_if(cache_, [&](const CacheEntry& e) { return e.heard <= cut; });
  cache_changed_ = true;
}

void MdnsDaemon::send_questions(std::vector<Question> questions) {
  for (size_t at = 0; at < questions.size(); at += kMaxQuestionsPerQuery) {
    DnsMessage q;
    const size_t end = std::min(questions.size(), at + kMaxQuestionsPerQuery);
    q.questions.assign(std::make_move_iterator(questions.begin() + static_cast<std::ptrdiff_t>(at)),
                       std::make_move_iterator(questions.begin() + static_cast<std::ptrdiff_t>(end)));
    send(q);
  }
}

void MdnsDaemon::send_probe(Registration& r) {
  DnsMessage probe;
  probe.questions.push_back({r.info.full_name(), kTypeAny, r.probes_sent == 0});
  probe.questions.push_back({r.info.host, kTypeAny, r.probes_sent == 0});
  for (auto& rec : records_of(r, 1))
    if (rec.type != kTypePtr) probe.authorities.push_back(std::move(rec));
  send(probe);
  ++r.probes_sent;
  r.next = clock().now() + kProbeInterval;
}

void MdnsDaemon::run_timers() {
  const auto now = clock().now();
  for (auto& r : registrations_) {
    if (now < r->next || r->state == Registration::State::Live) continue;
    if (r->state == Registration::State::Probing) {
      if (r->probes_sent < 3) {
        send_probe(*r);
        continue;
      }
      r->state = Registration::State::Announcing;
    }
    DnsMessage announce;
    announce.response = true;
    announce.answers = records_of(*r, 1);
    send(announce);
    ++r->announces_sent;
    r->next = now + kAnnounceInterval;
    if (r->announces_sent >= 2) r->state = Registration::State::Live;
  }
  for (auto& b : browses_)
    if (now >= b->next_query) browse_query(*b);
}

void MdnsDaemon::browse_query(Browse& b) {
  DnsMessage q;
  q.questions.push_back({b.type, kTypePtr, false});
  send(q);
  b.next_query = clock().now() + b.interval;
  b.interval = std::min(b.interval * 2, std::chrono::duration_cast<std::chrono::seconds>(kBrowseMaxInterval));
}

void MdnsDaemon::expire_cache() {
  const auto now = clock().now();
  if (std::erase_if(cache_, [&](const CacheEntry& e) { return e.expires <= now; })) cache_changed_ = true;
}

void MdnsDaemon::resolve_pass(Browse& b) {
  const auto now = clock().now();
  // The SRV, TXT and A records by lower-case name, read once per pass (the
  // last of a kind in the cache wins, as it is the newest).
  struct Named {
    const Record* srv = nullptr;
    const Record* txt = nullptr;
    std::vector<Ipv4> addresses;
  };
  std::unordered_map<std::string, Named> by_name;
  for (const auto& e : cache_) {
    const Record& r = e.record;
    if (r.type == kTypeSrv) by_name[lower(r.name)].srv = &r;
    else if (r.type == kTypeTxt) by_name[lower(r.name)].txt = &r;
    else if (r.type == kTypeA) by_name[lower(r.name)].addresses.push_back(r.address);
  }
  std::map<std::string, ServiceInfo> present;
  std::unordered_set<std::string> seen;
  std::vector<Question> questions;
  for (const auto& e : cache_) {
    if (e.record.type != kTypePtr || !names_equal(e.record.name, b.type)) continue;
    const std::string& full = e.record.target;
    const std::string key = lower(full);
    seen.insert(key);
    const Named* named = nullptr;
    if (auto it = by_name.find(key); it != by_name.end()) named = &it->second;
    const Record* srv = named ? named->srv : nullptr;
    const Record* txt = named ? named->txt : nullptr;
    std::vector<Ipv4> addresses;
    if (srv)
      if (auto host = by_name.find(lower(srv->target)); host != by_name.end()) addresses = host->second.addresses;
    if (!srv || !txt || addresses.empty()) {
      if (srv) present[key] = ServiceInfo{};  // still listed while its SRV lives
      auto asked = b.asked.find(key);
      if (asked == b.asked.end() || now - asked->second >= kBrowseFirstInterval) {
        questions.push_back({full, kTypeSrv, false});
        questions.push_back({full, kTypeTxt, false});
        if (srv) questions.push_back({srv->target, kTypeA, false});
        b.asked[key] = now;
      }
      continue;
    }
    std::sort(addresses.begin(), addresses.end());
    ServiceInfo info;
    info.type = b.type;
    info.instance = full.size() > b.type.size() + 1 ? full.substr(0, full.size() - b.type.size() - 1) : full;
    info.host = srv->target;
    info.addresses = std::move(addresses);
    info.port = srv->port;
    for (const auto& s : txt->txt) {
      auto eq = s.find('=');
      info.properties.emplace_back(s.substr(0, eq), eq == std::string::npos ? "" : s.substr(eq + 1));
    }
    present[key] = info;
    auto known = b.resolved.find(key);
    const bool changed = known == b.resolved.end() || known->second.addresses != info.addresses ||
                         known->second.port != info.port || known->second.host != info.host ||
                         known->second.properties != info.properties;
    if (changed) {
      b.resolved[key] = info;
      b.asked.erase(key);
      b.channel->push(BrowseEvent{BrowseEvent::Kind::Resolved, info, full});
    }
  }
  send_questions(std::move(questions));
  // An instance no longer in the cache is no longer asked about.
  std::erase_if(b.asked, [&](const auto& entry) { return !seen.count(entry.first); });
  for (auto it = b.resolved.begin(); it != b.resolved.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    BrowseEvent gone{BrowseEvent::Kind::Removed, {}, it->second.full_name()};
    gone.info.type = it->second.type;
    gone.info.instance = it->second.instance;
    b.channel->push(std::move(gone));
    b.asked.erase(it->first);
    it = b.resolved.erase(it);
  }
}

}  // namespace quillon::tether::mdns
