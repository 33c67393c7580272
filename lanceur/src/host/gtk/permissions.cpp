/*
 * Turns a page's permission requests into prompts over the page and keeps the user's answers in a
 * key file. One Kept, attached to the web context, holds the answers for its views, while each
 * view has an Asking with its queue of questions and the prompt on show. A request is matched to
 * devices and to the page's origin, then queued; ask_next settles it from a kept answer or shows a
 * prompt, and on_response stores the answer before moving on. State is found again through object
 * data, so keep_permissions must run on the context, and ask_for_permissions on the view, before
 * requests arrive.
 */
#include "host/gtk/permissions.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gtk/glib_ownership.hpp"
#include "host/gtk/navigation.hpp"
#include "host/navigation_policy.hpp"

namespace bramil::host::gtk {

namespace {

using KeyFilePtr = Unique<GKeyFile*, &g_key_file_unref>;
using CharsPtr = Unique<gchar*, &g_free>;

// A new device needs a row in device_names, a case in sentence_for and a branch in devices_asked.
enum class Device { microphone, camera, screen, notifications, location, clipboard };

// How each is named in the file of answers, and by the Permissions API.
constexpr std::array<std::pair<Device, std::string_view>, 6> device_names{{
    {Device::microphone, "microphone"},
    {Device::camera, "camera"},
    {Device::screen, "display-capture"},
    {Device::notifications, "notifications"},
    {Device::location, "geolocation"},
    {Device::clipboard, "clipboard-read"},
}};

// Device::screen gives "display-capture", for example. A device with no row in the table would
// give an empty name.
std::string_view name_of(Device device) {
  for (const auto& [known, name] : device_names) {
    if (known == device) {
      return name;
    }
  }
  return {};
}

// The inverse of name_of. A name outside the table gives nothing, and on_query_permission_state
// then leaves the query to the engine.
std::optional<Device> device_named(std::string_view name) {
  for (const auto& [device, known] : device_names) {
    if (known == name) {
      return device;
    }
  }
  return std::nullopt;
}

// These two words are the values written to the file: changing either makes answers already stored
// under it read as never given.
constexpr const char* granted = "granted";
constexpr const char* denied = "denied";
// The first key is set on the web context, the second on each view.
constexpr const char* kept_key = "bramil-permissions";
constexpr const char* asking_key = "bramil-permissions-asked";
constexpr const char* prompt_class = "bramil-demande";

// The text is also the group name in the file of answers, so it must stay readable by Origin::of,
// which notification_origins applies to it. A port of 8443 adds ":8443" at the end; an origin
// without a port gets no suffix.
std::string text_of(const Origin& origin) {
  std::string text = origin.scheme;
  text.append("://").append(origin.host);
  if (origin.port) {
    text.append(":").append(std::to_string(*origin.port));
  }
  return text;
}

// The answers given so far, by origin, in the browsing data's folder.
class Kept {
 public:
  Kept(std::string path, std::optional<PermissionWords> words)
      : path_(std::move(path)), answers_(g_key_file_new()), words_(std::move(words)) {
    // A missing or unreadable file holds no answer: everything is asked.
    g_key_file_load_from_file(answers_.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr);
  }

  // Without words no question can be put: on_permission_request refuses before queueing, which
  // lets ask_next dereference them unchecked.
  [[nodiscard]] const std::optional<PermissionWords>& words() const { return words_; }

  // True or false for what the user answered, nothing when never asked.
  [[nodiscard]] std::optional<bool> answer(const std::string& origin, Device device) const {
    // The temporary string supplies the terminated name GLib needs and lives until the call
    // returns.
    CharsPtr value(g_key_file_get_string(answers_.get(), origin.c_str(),
                                         std::string(name_of(device)).c_str(), nullptr));
    if (!value) {
      return std::nullopt;
    }
    std::string_view text = value.get();
    if (text == granted || text == denied) {
      return text == granted;
    }
    // A value that is neither word, as after an edit by hand, counts as no answer, so the user is
    // asked again.
    return std::nullopt;
  }

  // Every device answered the same way, or nothing.
  [[nodiscard]] std::optional<bool> answer(const std::string& origin,
                                           const std::vector<Device>& devices) const {
    std::optional<bool> all;
    for (Device device : devices) {
      auto one = answer(origin, device);
      // Microphone granted and camera denied gives nothing, so both are asked about together; both
      // granted gives true. An empty list also gives nothing.
      if (!one || (all && *all != *one)) {
        return std::nullopt;
      }
      all = one;
    }
    return all;
  }

  // Overwrites what was kept for these devices: a microphone granted earlier becomes denied when a
  // joint question with the camera is refused. The answers in memory change first, then the whole
  // file is rewritten from them.
  void remember(const std::string& origin, const std::vector<Device>& devices, bool allowed) {
    for (Device device : devices) {
      g_key_file_set_string(answers_.get(), origin.c_str(), std::string(name_of(device)).c_str(),
                            allowed ? granted : denied);
    }
    gsize size = 0;
    CharsPtr data(g_key_file_to_data(answers_.get(), &size, nullptr));
    // Written whole or not at all, for the user alone. An answer that could
    // not be written lasts as long as the launcher.
    if (data) {
      g_file_set_contents_full(path_.c_str(), data.get(), static_cast<gssize>(size),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
    }
  }

  // The origins whose notifications were allowed (`allowed`) or refused.
  [[nodiscard]] GList* notification_origins(bool allowed) const {
    // The caller owns the list and the origins in it.
    GList* origins = nullptr;
    gsize count = 0;
    Unique<gchar**, &g_strfreev> groups(g_key_file_get_groups(answers_.get(), &count));
    for (gsize index = 0; index < count; ++index) {
      // A group that does not read as an origin, or has no port, is passed over, since the port is
      // dereferenced below.
      auto origin = Origin::of(std::string_view(groups.get()[index]));
      if (origin && origin->port &&
          answer(groups.get()[index], Device::notifications) == std::optional<bool>(allowed)) {
        origins = g_list_prepend(
            origins, webkit_security_origin_new(origin->scheme.c_str(), origin->host.c_str(),
                                                *origin->port));
      }
    }
    return origins;
  }

 private:
  std::string path_;
  KeyFilePtr answers_;
  std::optional<PermissionWords> words_;
};

// The pointer is not checked: keep_permissions must already have run on the view's context.
Kept& kept_of(WebKitWebView* view) {
  return *static_cast<Kept*>(
      g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kept_key));
}

// The origin of the view's page when it is one of the window's own on the
// web; only such a page is asked about.
std::optional<std::string> asking_origin(WebKitWebView* view) {
  // The view has no address before its first load, and a null pointer must not be read as a
  // string.
  const char* uri = webkit_web_view_get_uri(view);
  auto url = Url::parse_absolute(uri == nullptr ? "" : uri);
  if (!url || !url->web() || !navigation_policy_of(view).allows(*url)) {
    return std::nullopt;
  }
  auto origin = Origin::of(*url);
  return origin ? std::optional<std::string>(text_of(*origin)) : std::nullopt;
}

// What a request asks for, or nothing for a request that is no question of
// the user's (the engine answers those itself).
std::optional<std::vector<Device>> devices_asked(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Tested first, because a screen capture request is a user media request too and would
    // otherwise be taken for a microphone or camera one.
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE) {
      return std::vector<Device>{Device::screen};
    }
    std::vector<Device> devices;
    if (webkit_user_media_permission_is_for_audio_device(media) != FALSE) {
      devices.push_back(Device::microphone);
    }
    if (webkit_user_media_permission_is_for_video_device(media) != FALSE) {
      devices.push_back(Device::camera);
    }
    // May be empty when the request names neither device; on_permission_request refuses that case.
    return devices;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return std::vector<Device>{Device::notifications};
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return std::vector<Device>{Device::location};
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return std::vector<Device>{Device::clipboard};
  }
  return std::nullopt;
}

// The list must not be empty. More than one device can only be the microphone with the camera, the
// one pair devices_asked builds. The reference returned points into `words`.
const std::string& sentence_for(const PermissionWords& words, const std::vector<Device>& devices) {
  if (devices.size() > 1) {
    return words.microphone_and_camera;
  }
  switch (devices.front()) {
    case Device::microphone:
      return words.microphone;
    case Device::camera:
      return words.camera;
    case Device::screen:
      return words.screen;
    case Device::notifications:
      return words.notifications;
    case Device::location:
      return words.location;
    case Device::clipboard:
      return words.clipboard;
  }
  return words.microphone;
}

// Settles the request with the engine and keeps nothing; Kept::remember does that.
void answer(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

// Holds its own reference to the request, which must outlive the signal that brought it. The
// origin is the one read when the page asked, so the answer is stored under it whatever the view's
// address is later.
struct Question {
  ObjectPtr<WebKitPermissionRequest> request;
  std::vector<Device> devices;
  std::string origin;
};

// The questions of one view's page, asked one at a time over it.
struct Asking {
  GtkOverlay* overlay = nullptr;
  std::deque<Question> waiting;
  // While this is set, the front of `waiting` is the question on show, and it stays there until
  // answered or dropped by a new document.
  GtkWidget* prompt = nullptr;
};

// Declared ahead because on_response and ask_next lead to each other.
void ask_next(WebKitWebView* view, Asking& asking);

void on_response(GtkInfoBar* /*prompt*/, gint response, gpointer view) {
  auto* web_view = WEBKIT_WEB_VIEW(view);
  auto& asking = *static_cast<Asking*>(g_object_get_data(G_OBJECT(view), asking_key));
  if (asking.waiting.empty()) {
    return;
  }
  // Moved out before the pop, so the request is still held when it is answered below.
  Question question = std::move(asking.waiting.front());
  asking.waiting.pop_front();
  bool allowed = response == GTK_RESPONSE_ACCEPT;
  // A response other than the two buttons refuses this request but is not stored, so the page may
  // ask again later.
  if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT) {
    kept_of(web_view).remember(question.origin, question.devices, allowed);
  }
  answer(question.request.get(), allowed);
  // The pointer is cleared before ask_next runs, whose loop shows nothing while a prompt is set.
  gtk_widget_destroy(std::exchange(asking.prompt, nullptr));
  ask_next(web_view, asking);
}

// The next question, unless an answer given meanwhile settles it.
void ask_next(WebKitWebView* view, Asking& asking) {
  const auto& kept = kept_of(view);
  while (!asking.waiting.empty() && asking.prompt == nullptr) {
    auto& question = asking.waiting.front();
    // If a page asks for the microphone twice before the user answers, the answer to the first is
    // found here for the second, which is settled without another prompt.
    if (auto known = kept.answer(question.origin, question.devices)) {
      answer(question.request.get(), *known);
      asking.waiting.pop_front();
      continue;
    }
    const auto& words = *kept.words();
    GtkWidget* prompt = gtk_info_bar_new_with_buttons(
        words.allow.c_str(), GTK_RESPONSE_ACCEPT, words.deny.c_str(), GTK_RESPONSE_REJECT, nullptr);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(prompt), GTK_MESSAGE_QUESTION);
    GtkWidget* sentence = gtk_label_new(sentence_for(words, question.devices).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(sentence), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(prompt))), sentence);
    gtk_style_context_add_class(gtk_widget_get_style_context(prompt), prompt_class);
    gtk_widget_set_halign(prompt, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(prompt, GTK_ALIGN_START);
    // The view goes along as data, since the handler finds both the queue and the kept answers
    // through it.
    g_signal_connect(prompt, "response", G_CALLBACK(&on_response), view);
    gtk_overlay_add_overlay(asking.overlay, prompt);
    gtk_widget_show_all(prompt);
    // Ends the loop: one prompt at a time, with the rest of the queue waiting for its response.
    asking.prompt = prompt;
  }
}

// TRUE means the request is dealt with here, now or once the user answers; FALSE leaves it to the
// engine.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer /*data*/) {
  auto origin = asking_origin(view);
  // Only the devices the page may then list, for a page already allowed
  // its microphone or camera.
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    const auto& kept = kept_of(view);
    // An unanswered device compares unequal to true, so it counts as a refusal here and no prompt
    // is shown.
    answer(request, origin && (kept.answer(*origin, Device::microphone) == std::optional(true) ||
                               kept.answer(*origin, Device::camera) == std::optional(true)));
    return TRUE;
  }
  auto devices = devices_asked(request);
  if (!devices) {
    return FALSE;
  }
  // The empty list must be stopped here because sentence_for reads the first device.
  if (!origin || devices->empty() || !kept_of(view).words()) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  auto& asking = *static_cast<Asking*>(g_object_get_data(G_OBJECT(view), asking_key));
  // The signal only lends the request, so a reference is taken for as long as the question waits.
  asking.waiting.push_back(
      {ObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
       std::move(*devices), std::move(*origin)});
  // Does nothing visible when a prompt is already up; the new question waits its turn.
  ask_next(view, asking);
  return TRUE;
}

// What navigator.permissions.query gives: the answer kept, else that the
// page may ask.
gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                   gpointer /*data*/) {
  auto device = device_named(webkit_permission_state_query_get_name(query));
  if (!device) {
    return FALSE;
  }
  CharsPtr asking(
      webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query)));
  auto origin = asking_origin(view);
  // Stays denied when the query comes from an origin other than the page's, such as a frame's, or
  // when the page is not one that may ask.
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
  // Both sides are parsed, so origins are compared and not their spellings.
  if (origin && asking && Origin::of(std::string_view(asking.get())) == Origin::of(*origin)) {
    auto known = kept_of(view).answer(*origin, *device);
    state = !known   ? WEBKIT_PERMISSION_STATE_PROMPT
            : *known ? WEBKIT_PERMISSION_STATE_GRANTED
                     : WEBKIT_PERMISSION_STATE_DENIED;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

// What the page asked goes with it: a new document asks anew.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  auto& asking = *static_cast<Asking*>(g_object_get_data(G_OBJECT(view), asking_key));
  // Acts at the commit, when the new document takes over; a load merely started leaves the prompt
  // up. An empty queue means there is no prompt to remove either.
  if (event != WEBKIT_LOAD_COMMITTED || asking.waiting.empty()) {
    return;
  }
  for (auto& question : asking.waiting) {
    // Refused without being stored, so the next document of the same origin can still be asked
    // about.
    webkit_permission_request_deny(question.request.get());
  }
  asking.waiting.clear();
  if (asking.prompt != nullptr) {
    gtk_widget_destroy(std::exchange(asking.prompt, nullptr));
  }
}

void unref_origin(gpointer origin) {
  webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin));
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer kept) {
  const auto& answers = *static_cast<const Kept*>(kept);
  GList* allowed = answers.notification_origins(true);
  GList* refused = answers.notification_origins(false);
  // The lists remain this function's own after the call, hence the two frees, which release the
  // origins with them.
  webkit_web_context_initialize_notification_permissions(context, allowed, refused);
  g_list_free_full(allowed, &unref_origin);
  g_list_free_full(refused, &unref_origin);
}

void delete_kept(gpointer kept) { std::unique_ptr<Kept> owned(static_cast<Kept*>(kept)); }

// Destroying the queue also drops the references held on requests still waiting.
void delete_asking(gpointer asking) { std::unique_ptr<Asking> owned(static_cast<Asking*>(asking)); }

// The prompt in the page's own colour, its text dark or light to be read
// on it.
void style_the_prompt(const std::optional<RgbColour>& background) {
  // With no colour known, the prompt keeps the look of the GTK theme.
  if (!background) {
    return;
  }
  // The weights add up to 1, so with components from 0 to 255 the result runs from 0 to 1. White
  // gives 1 and dark text; pure red gives 0.2126 and light text.
  double luminance =
      (0.2126 * background->red + 0.7152 * background->green + 0.0722 * background->blue) / 255;
  std::array<char, 400> rule{};
  // Longer text would be cut at 399 characters, so a longer rule needs a larger buffer.
  std::snprintf(rule.data(), rule.size(),
                "infobar.%s, infobar.%s > revealer > box { background: #%02x%02x%02x; color: %s; "
                "border-radius: 0 0 12px 12px; } infobar.%s label { font-size: 1.15em; "
                "padding: 6px 4px; }",
                prompt_class, prompt_class, background->red, background->green, background->blue,
                luminance > 0.5 ? "rgba(0, 0, 0, 0.8)" : "rgba(255, 255, 255, 0.9)", prompt_class);
  ObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  if (gtk_css_provider_load_from_data(provider.get(), rule.data(), -1, nullptr)) {
    // The provider applies to the whole screen, and the class in its selectors confines it to
    // these prompts. The screen holds its own reference once `provider` goes.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

}  // namespace

void keep_permissions(WebKitWebContext* context, const std::string& folder,
                      std::optional<PermissionWords> words,
                      const std::optional<RgbColour>& background) {
  auto kept = std::make_unique<Kept>((std::filesystem::path(folder) / "permissions.ini").string(),
                                     std::move(words));
  // Connected while `kept` still owns the object, as release() below empties the pointer. The
  // context then owns it, so the handler's data lasts as long as the context.
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(&on_initialize_notification_permissions), kept.get());
  g_object_set_data_full(G_OBJECT(context), kept_key, kept.release(), &delete_kept);
  style_the_prompt(background);
}

void ask_for_permissions(WebKitWebView* view, GtkOverlay* overlay) {
  // Media streams are the engine's default; the microphone and the camera
  // are then asked for as any permission.
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);
  auto asking = std::make_unique<Asking>();
  asking->overlay = overlay;
  // Set before the signals are connected, because their handlers dereference it unchecked.
  g_object_set_data_full(G_OBJECT(view), asking_key, asking.release(), &delete_asking);
  g_signal_connect(view, "permission-request", G_CALLBACK(&on_permission_request), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(&on_query_permission_state), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
}

}  // namespace bramil::host::gtk
