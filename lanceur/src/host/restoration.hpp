// A window's page through its engine's failures, written once for every
// engine: what the window shows and what the application asked of it, what
// becomes of it when the engine's page process or the whole engine goes,
// how often it may be brought back, and the window's own page saying so
// once it may not. Portable: each engine tells it what happened and carries
// out the steps it answers, in order.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/url.hpp"
#include "os/clock.hpp"

namespace bramil::host {

class Restoration {
 public:
  // A page process that dies again and again would otherwise be restarted
  // for ever, each time loading the page that kills it.
  static constexpr int budget = 3;
  static constexpr std::chrono::seconds budget_period{60};
  // How long a page the engine finds unresponsive may stay so before its
  // process is ended, on top of the engine's own wait for an answer.
  static constexpr std::chrono::seconds hang_patience{5};
  // How long a page has to run the navigation that replaces it before the
  // window is sent on without it; a page that answers takes milliseconds.
  static constexpr std::chrono::seconds replace_patience{3};

  struct Step {
    enum class Kind {
      // The application sends the window to `text`: the window's
      // navigation rule takes its origin as the window's own.
      navigate,
      // The application sends the window from its own page to `text`,
      // elsewhere, a navigation the page runs in place of its own entry in
      // the window's history (never returned to: the application leaves
      // it for good), so that the history holds the application's page
      // alone, as a browser's window opened on it would. The navigation
      // rule takes its origin as the window's own. The engine's answer
      // comes back through `replace_answered`.
      replace,
      // `replace_check` is to be called `replace_patience` from now, in
      // place of any call a step before asked for.
      watch_replace,
      // `text`, a page the window showed, loads again.
      load,
      // `text` is evaluated on the page shown.
      evaluate,
      // The window's own page, `text`, loads to say that the window cannot
      // be brought back; the navigation rule lets it through.
      show_failure,
      // The engine is made again for the window; its outcome comes back
      // through `engine_made`.
      make_engine,
      // No engine can be made for the window: it says, by its own means,
      // what the failure page says.
      say_without_engine,
      // `hang_check` is to be called `hang_patience` from now.
      watch_hang,
      // The page's process is ended; its end comes back through
      // `page_process_ended`.
      end_page_process,
    };
    Kind kind;
    std::string text;
    // For navigate, replace and show_failure, `text` as read once: the navigation
    // rule's to take.
    Url address{};

    bool operator==(const Step&) const = default;
  };
  using Steps = std::vector<Step>;

  enum class State {
    showing,    // the page is the application's, or on its way
    restoring,  // a page the window showed loads again, after a death or
                // a failed load; requests wait
    remaking,   // the engine is made again; requests wait
    failing,    // the window's own page loads to say it; requests wait
    failed,     // the window says it cannot be brought back
    // It says so without an engine, which could not be made; what is
    // asked of it has nowhere to go.
    without_engine,
    // The application is ending: nothing of the engine's is mended any
    // more, and nothing is asked of it.
    ended,
  };

  // The window opens on `page`, the page it also shows, with
  // `failure_script` evaluated there, once it cannot be brought back.
  Restoration(os::Clock& clock, Url page, std::string failure_script);

  // The window is one a page opened, which the engine loads at `address`
  // itself: the window's own origin is that page's.
  void opened_at(Url address);

  // What the application asks of the window.
  [[nodiscard]] Steps navigate(Url address);
  [[nodiscard]] Steps evaluate(std::string script);

  // The engine's answer to a `replace` step: the page ran the navigation,
  // or could not (its process gone, the engine refusing the script). A
  // page that has not answered by the check a `watch_replace` step asked
  // for (caught in a script, or stopped) could not either. A navigation
  // that could not replace the page is carried out as any other.
  [[nodiscard]] Steps replace_answered(bool ran);
  [[nodiscard]] Steps replace_check();

  // What the engine tells of the window's main frame: a load finished on
  // `address`; the page moved to `address` within its document.
  [[nodiscard]] Steps page_loaded(std::string_view address);
  void page_moved(std::string_view address);

  // A main-frame load failed where the engine would show an error page of
  // its own (no answer, a connection closed or refused, too many
  // redirects, an address it would not send); a load the engine cancelled
  // itself is none.
  [[nodiscard]] Steps load_failed();

  // The engine's process of the page died (a crash, the OOM killer, or it
  // was ended because it hung).
  [[nodiscard]] Steps page_process_ended();
  // The engine finds the page's process unresponsive, or answering again;
  // and the check a `watch_hang` step asked for.
  [[nodiscard]] Steps page_unresponsive();
  void page_responsive();
  [[nodiscard]] Steps hang_check();

  // The application ends: the page's process is ended with it, whatever
  // the page is doing (a page caught in a script would otherwise outlive
  // the application).
  [[nodiscard]] Steps ending();

  // The whole engine went, the window's view with it.
  [[nodiscard]] Steps engine_ended();
  // The outcome of a `make_engine` step.
  [[nodiscard]] Steps engine_made(bool made);

  [[nodiscard]] State state() const { return state_; }
  // The page the window opened on, and what says there that it failed.
  [[nodiscard]] const Url& page() const { return page_; }
  [[nodiscard]] const std::string& failure_script() const { return failure_script_; }
  // Where the application last sent the window, and what it evaluated
  // there since, in order.
  [[nodiscard]] const std::string& address() const { return address_.text; }
  [[nodiscard]] const std::vector<std::string>& scripts() const { return scripts_; }
  // The last page of the application's origin that the window showed.
  [[nodiscard]] const std::string& shown() const { return shown_; }

 private:
  struct Request {
    Url address{};  // a navigation's
    std::string script{};
    bool navigation = false;
  };

  // True, and counted, when the window may be brought back now: at most
  // `budget` times in any `budget_period`.
  [[nodiscard]] bool may_restore();
  [[nodiscard]] bool waiting() const;
  // Nothing reaches the page any more.
  [[nodiscard]] bool inert() const;
  // The replacing navigation that has not answered, carried out as any
  // other while the window still shows what it was asked from.
  [[nodiscard]] Steps navigate_without_replacing();
  [[nodiscard]] Steps restore();
  [[nodiscard]] Steps fail();
  // The requests that waited, carried out in the order they came.
  void replay(Steps& steps);

  os::Clock* clock_;
  Url page_;
  std::string failure_script_;
  Url address_;
  std::string shown_;
  std::vector<std::string> scripts_;
  State state_ = State::showing;
  // The main frame's document is the window's own page: the one it opens
  // on, or the failure page.
  bool on_own_page_ = true;
  // A `replace` step the engine has not answered yet.
  std::optional<Url> replacing_;
  // Once the engine is made again: the page shown, or the failure page.
  bool restore_when_made_ = false;
  // The engine could not be made since it went: one more try, for the
  // failure page.
  bool made_once_in_vain_ = false;
  // Unresponsive since then, and whether a check is asked for already.
  std::optional<os::Clock::time_point> unresponsive_since_;
  bool hang_watched_ = false;
  std::vector<Request> waiting_;
  std::deque<os::Clock::time_point> restored_at_;
};

// What a page runs to carry out a `replace` step: `address` is given to
// `location.replace` as a JSON string, so that nothing in it is read as
// script.
std::string replacing_script(const Url& address);

}  // namespace bramil::host
