#include "mouse_keys/mouse_keys.h"

#include <algorithm>
#include <cctype>

#include "app/logger.h"
#include "core/console.h"

namespace quillon::mouse_keys {

namespace {

constexpr char kBaseLetters[] = "QWERTYUOPASDFGHJLZXCVBNM";

int index_of(const std::vector<std::string>& alphabet, char ch) {
  for (size_t i = 0; i < alphabet.size(); ++i)
    if (alphabet[i].size() == 1 && alphabet[i][0] == ch) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<std::string> mouse_keys_alphabet(bool capitalized) {
  std::vector<std::string> out;
  for (const char* c = kBaseLetters; *c; ++c) {
    if (capitalized) out.emplace_back(1, static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    out.emplace_back(1, *c);
  }
  return out;
}

std::vector<std::string> mouse_keys_labels(uint32_t rows, uint32_t cols, bool capitalized) {
  const auto alphabet = mouse_keys_alphabet(capitalized);
  const size_t n = alphabet.size(), cells = static_cast<size_t>(rows) * cols;
  std::vector<std::string> out;
  out.reserve(cells);
  for (size_t i = 0; i < cells; ++i) {
    if (n >= cells) {
      out.push_back(alphabet[i]);
    } else if (i / n < n) {
      out.push_back(alphabet[i / n] + alphabet[i % n]);
    }
  }
  return out;
}

GridRect mouse_keys_cell(const GridRect& r, uint32_t rows, uint32_t cols, uint32_t k) {
  const int32_t cw = r.width / static_cast<int32_t>(cols), ch = r.height / static_cast<int32_t>(rows);
  const auto col = static_cast<int32_t>(k % cols), row = static_cast<int32_t>(k / cols);
  return {r.x + col * cw, r.y + row * ch, cw, ch};
}

GridRect MouseKeys::rect() const {
  std::lock_guard g(rect_mu_);
  return rect_;
}

std::optional<char> MouseKeys::pending() const {
  std::lock_guard g(pending_mu_);
  return pending_;
}

void MouseKeys::open(const settings::Settings& s) {
  if (active_.load()) return;
  const auto config = settings::mouse_keys_config_from_settings(s);
  const size_t n = mouse_keys_alphabet(config.capitalized).size();
  if (n * n < static_cast<size_t>(config.rows) * config.cols) {
    core::print_out("[MouseKeys] grid exceeds {} cells, aborting activation", n * n);
    return;
  }
  {
    std::lock_guard g(config_mu_);
    config_ = config;
  }
  const GridRect screen = ports_.screen_rect();
  {
    std::lock_guard g(rect_mu_);
    rect_ = screen;
  }
  level_.store(0);
  {
    std::lock_guard g(pending_mu_);
    pending_.reset();
  }
  active_.store(true);
  ports_.draw(screen, config.rows, config.cols, mouse_keys_labels(config.rows, config.cols, config.capitalized), 0);
}

void MouseKeys::handle_key(char ch) {
  if (!active_.load()) return;
  settings::MouseKeysConfig config;
  {
    std::lock_guard g(config_mu_);
    config = config_;
  }
  const auto alphabet = mouse_keys_alphabet(config.capitalized);
  const size_t n = alphabet.size(), cells = static_cast<size_t>(config.rows) * config.cols;
  if (!config.capitalized && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const int index = index_of(alphabet, ch);
  if (n >= cells) {
    if (index >= 0 && static_cast<size_t>(index) < cells) {
      choose(static_cast<uint32_t>(index));
    } else {
      std::lock_guard g(pending_mu_);
      pending_.reset();
    }
    return;
  }
  std::optional<char> first;
  {
    std::lock_guard g(pending_mu_);
    first = pending_;
    if (!first) {
      if (index >= 0) pending_ = ch;
    } else {
      pending_.reset();
    }
  }
  if (!first) {
    if (index >= 0) ports_.highlight_pending(std::string(1, ch));
    return;
  }
  const int first_index = index_of(alphabet, *first);
  if (first_index < 0 || index < 0) return;
  const size_t cell = static_cast<size_t>(first_index) * n + static_cast<size_t>(index);
  if (cell < cells) choose(static_cast<uint32_t>(cell));
}

void MouseKeys::choose(uint32_t cell) {
  settings::MouseKeysConfig config;
  {
    std::lock_guard g(config_mu_);
    config = config_;
  }
  GridRect next;
  {
    std::lock_guard g(rect_mu_);
    next = mouse_keys_cell(rect_, config.rows, config.cols, cell);
    rect_ = next;
  }
  const int level = level_.fetch_add(1) + 1;
  if (level < static_cast<int>(config.depth)) {
    ports_.draw(next, config.rows, config.cols, mouse_keys_labels(config.rows, config.cols, config.capitalized), level);
    return;
  }
  ports_.clear();
  active_.store(false);
  level_.store(0);
  const int32_t x = next.x + next.width / 2, y = next.y + next.height / 2;
  if (auto st = ports_.act(config.action, x, y); !st)
    app::session_log_line(app::LogLevel::Warn, "power-user", "mouse keys click failed: " + st.error());
}

void MouseKeys::exit() {
  if (!active_.exchange(false)) return;
  level_.store(0);
  {
    std::lock_guard g(pending_mu_);
    pending_.reset();
  }
  ports_.clear();
}

}  // namespace quillon::mouse_keys
