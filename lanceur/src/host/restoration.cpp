#include "host/restoration.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "host/navigation_policy.hpp"

namespace bramil::host {

using Kind = Restoration::Step::Kind;

Restoration::Restoration(os::Clock& clock, Url page, std::string failure_script)
    : clock_(&clock),
      page_(std::move(page)),
      failure_script_(std::move(failure_script)),
      address_(page_),
      shown_(page_.text) {}

bool Restoration::waiting() const {
  return state_ == State::restoring || state_ == State::remaking || state_ == State::failing;
}

void Restoration::opened_at(Url address) {
  on_own_page_ = false;
  shown_ = address.text;
  address_ = std::move(address);
}

bool Restoration::inert() const {
  return state_ == State::without_engine || state_ == State::ended;
}

Restoration::Steps Restoration::ending() {
  if (state_ == State::ended) {
    return {};
  }
  bool engine = state_ != State::without_engine;
  state_ = State::ended;
  waiting_.clear();
  unresponsive_since_.reset();
  replacing_.reset();
  if (!engine) {
    return {};
  }
  return {{Kind::end_page_process, {}}};
}

Restoration::Steps Restoration::navigate(Url address) {
  if (waiting()) {
    waiting_.push_back({.address = std::move(address), .navigation = true});
    return {};
  }
  if (inert()) {
    return {};
  }
  // Leaving the window's own page for good: its entry in history would
  // only be one that history may not go back to, and that keeps the page
  // from closing its window as a browser's first page may.
  bool leaves_own_page = on_own_page_ && Origin::of(address) != Origin::of(page_);
  state_ = State::showing;
  address_ = address;
  shown_ = address.text;
  scripts_.clear();
  if (leaves_own_page) {
    replacing_ = address;
    return {{Kind::replace, address.text, std::move(address)}, {Kind::watch_replace, {}}};
  }
  replacing_.reset();
  return {{Kind::navigate, address.text, std::move(address)}};
}

Restoration::Steps Restoration::replace_answered(bool ran) {
  if (ran) {
    replacing_.reset();
    return {};
  }
  return navigate_without_replacing();
}

Restoration::Steps Restoration::replace_check() { return navigate_without_replacing(); }

Restoration::Steps Restoration::navigate_without_replacing() {
  if (!replacing_) {
    return {};
  }
  Url address = *std::exchange(replacing_, std::nullopt);
  if (state_ != State::showing) {
    return {};
  }
  return {{Kind::navigate, address.text, std::move(address)}};
}

Restoration::Steps Restoration::evaluate(std::string script) {
  if (waiting()) {
    waiting_.push_back({.script = std::move(script), .navigation = false});
    return {};
  }
  if (inert()) {
    return {};
  }
  // The failure page's scripts are none of the application's page.
  if (state_ == State::showing) {
    scripts_.push_back(script);
  }
  return {{Kind::evaluate, std::move(script)}};
}

void Restoration::page_moved(std::string_view address) {
  auto origin = Origin::of(address);
  if (state_ == State::showing && origin && origin == Origin::of(address_)) {
    shown_ = address;
  }
}

Restoration::Steps Restoration::page_loaded(std::string_view address) {
  Steps steps;
  if (state_ != State::remaking && !inert()) {
    on_own_page_ = Origin::of(address) == Origin::of(page_);
    if (!on_own_page_) {
      // Whether the page answered or not, it has gone where it was sent.
      replacing_.reset();
    }
  }
  switch (state_) {
    case State::showing:
      page_moved(address);
      return steps;
    case State::restoring:
      state_ = State::showing;
      for (const auto& script : scripts_) {
        steps.push_back({Kind::evaluate, script});
      }
      break;
    case State::failing:
      state_ = State::failed;
      if (!failure_script_.empty()) {
        steps.push_back({Kind::evaluate, failure_script_});
      }
      break;
    case State::remaking:
    case State::failed:
    case State::without_engine:
    case State::ended:
      return steps;
  }
  replay(steps);
  return steps;
}

Restoration::Steps Restoration::load_failed() {
  switch (state_) {
    case State::showing:
      // Back to the last page of the application's that loaded, or the
      // one it sent the window to; that failing too, the failure page.
      return restore();
    case State::restoring:
      return fail();
    case State::failing: {
      // The window's own page is built in: nothing better is left to show.
      state_ = State::failed;
      Steps steps;
      replay(steps);
      return steps;
    }
    case State::remaking:
    case State::failed:
    case State::without_engine:
    case State::ended:
      return {};
  }
  return {};
}

Restoration::Steps Restoration::page_process_ended() {
  unresponsive_since_.reset();
  switch (state_) {
    case State::showing:
    case State::restoring:
      return restore();
    case State::failing:
    case State::failed:
      // The failure page comes back as often as any page, and no more.
      if (may_restore()) {
        state_ = State::failing;
        return {{Kind::show_failure, page_.text, page_}};
      }
      state_ = State::failed;
      return {};
    case State::remaking:  // the view that died is being replaced
    case State::without_engine:
    case State::ended:
      return {};
  }
  return {};
}

Restoration::Steps Restoration::page_unresponsive() {
  if (state_ == State::remaking || inert() || unresponsive_since_) {
    return {};
  }
  unresponsive_since_ = clock_->now();
  if (hang_watched_) {
    return {};
  }
  hang_watched_ = true;
  return {{Kind::watch_hang, {}}};
}

void Restoration::page_responsive() { unresponsive_since_.reset(); }

Restoration::Steps Restoration::hang_check() {
  hang_watched_ = false;
  if (!unresponsive_since_ || state_ == State::remaking || inert()) {
    return {};
  }
  if (clock_->now() - *unresponsive_since_ < hang_patience) {
    // Answering in between, then hung again: watched anew.
    hang_watched_ = true;
    return {{Kind::watch_hang, {}}};
  }
  // Ended like a crash, then brought back like one, or not, by the budget.
  unresponsive_since_.reset();
  return {{Kind::end_page_process, {}}};
}

Restoration::Steps Restoration::engine_ended() {
  if (state_ == State::remaking || inert()) {
    return {};
  }
  bool failed = state_ == State::failing || state_ == State::failed;
  if (failed && !may_restore()) {
    // Never an empty window, nor an engine made for ever.
    state_ = State::without_engine;
    waiting_.clear();
    return {{Kind::say_without_engine, {}}};
  }
  restore_when_made_ = !failed && may_restore();
  state_ = State::remaking;
  replacing_.reset();
  return {{Kind::make_engine, {}}};
}

Restoration::Steps Restoration::engine_made(bool made) {
  if (state_ != State::remaking) {
    return {};
  }
  if (!made) {
    if (!made_once_in_vain_) {
      made_once_in_vain_ = true;
      restore_when_made_ = false;
      return {{Kind::make_engine, {}}};
    }
    made_once_in_vain_ = false;
    state_ = State::without_engine;
    // What was asked of the window has nowhere to go.
    waiting_.clear();
    return {{Kind::say_without_engine, {}}};
  }
  made_once_in_vain_ = false;
  if (restore_when_made_) {
    state_ = State::restoring;
    return {{Kind::load, shown_}};
  }
  return fail();
}

Restoration::Steps Restoration::restore() {
  if (!may_restore()) {
    return fail();
  }
  state_ = State::restoring;
  // The page shown comes back by a load of its own.
  replacing_.reset();
  return {{Kind::load, shown_}};
}

Restoration::Steps Restoration::fail() {
  state_ = State::failing;
  replacing_.reset();
  return {{Kind::show_failure, page_.text, page_}};
}

void Restoration::replay(Steps& steps) {
  for (auto& request : std::exchange(waiting_, {})) {
    auto more = request.navigation ? navigate(std::move(request.address))
                                   : evaluate(std::move(request.script));
    steps.insert(steps.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
}

bool Restoration::may_restore() {
  auto now = clock_->now();
  while (!restored_at_.empty() && now - restored_at_.front() >= budget_period) {
    restored_at_.pop_front();
  }
  if (restored_at_.size() >= static_cast<std::size_t>(budget)) {
    return false;
  }
  restored_at_.push_back(now);
  return true;
}

std::string replacing_script(const Url& address) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string script = "location.replace(\"";
  for (char c : address.text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      script += '\\';
      script += c;
    } else if (byte < 0x20) {
      script += "\\u00";
      script += hex[byte >> 4];
      script += hex[byte & 0xf];
    } else {
      script += c;
    }
  }
  script += "\")";
  return script;
}

}  // namespace bramil::host
