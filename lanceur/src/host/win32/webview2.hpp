// Our own declarations of the WebView2 COM interfaces the window host uses.
// mingw-w64 ships none, so each interface is written as the runtime lays it
// out: a pointer to a table of function pointers, IUnknown's three first.
// The tables are plain structs, so the position of every entry is checked at
// compile time below; calls go through these very tables (see `call`), so a
// method declared out of order cannot build.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <cstddef>

namespace bramil::host::webview2 {

// A table entry the host never calls; it only holds its place.
using Reserved = void(STDMETHODCALLTYPE*)();

// The three entries every COM table begins with. They are a template so that `self` has the type
// of the interface itself, and a struct so that each table can hold them as its first member: they
// fill positions 0 to 2, and the next entry lands at 3.
template <class Self>
struct UnknownSlots {
  // On success `object` receives a reference of its own, which the caller must give back with
  // Release.
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self* self, REFIID iid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(Self* self);
  ULONG(STDMETHODCALLTYPE* Release)(Self* self);
};

// Byte offset of table entry `slot`.
constexpr std::size_t slot(std::size_t index) { return index * sizeof(void*); }

// The underlying type is fixed to int, the size the runtime passes. It also lets the enum hold
// contexts that have no name here, which `get_ResourceContext` can deliver.
enum WebResourceContext : int {  // COREWEBVIEW2_WEB_RESOURCE_CONTEXT
  web_resource_context_all = 0,
};

enum MoveFocusReason : int {  // COREWEBVIEW2_MOVE_FOCUS_REASON
  move_focus_programmatic = 0,
};

// Eight bytes, passed by value on removal. It identifies one registration, so the value filled in
// when a handler is added must be kept to remove that handler.
struct EventRegistrationToken {
  INT64 value;
};

// The handlers below name runtime objects that are defined after them, and the objects name each
// other. The tables hold only pointers to them, for which a declaration is enough.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceResponse;

// --- Handlers the host implements: IUnknown and one Invoke. ---

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  // Being static, the identifier takes no room in the object, whose only data stays the table
  // pointer.
  static constexpr IID iid = {
      0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> unknown;
    // `result` is borrowed for the length of the call: a handler that keeps the environment must
    // take its own reference. It is only of use when `error_code` reports success.
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* self, HRESULT error_code,
     ICoreWebView2Environment* result);
  };
  // The runtime finds the table through the first pointer of the object it is given, so an
  // implementation must begin with this member. Its own state, such as a reference count, can only
  // follow.
  const Vtbl* vtbl;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
  static constexpr IID iid = {
      0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> unknown;
    // As with the environment, creation ends here and not when the starting call returns; the
    // controller must be referenced to outlive this call.
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* self, HRESULT error_code,
     ICoreWebView2Controller* result);
  };
  const Vtbl* vtbl;
};

struct ICoreWebView2WebResourceRequestedEventHandler {
  static constexpr IID iid = {
      0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2WebResourceRequestedEventHandler> unknown;
    // Called for each request that matches a registered filter. Both pointers are borrowed. As the
    // host takes no deferral, the response has to be on `args` before this returns; after that the
    // request goes on without it.
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2WebResourceRequestedEventHandler* self, ICoreWebView2* sender,
     ICoreWebView2WebResourceRequestedEventArgs* args);
  };
  const Vtbl* vtbl;
};

struct ICoreWebView2ExecuteScriptCompletedHandler {
  static constexpr IID iid = {
      0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2ExecuteScriptCompletedHandler> unknown;
    // `result` is the script's value written as JSON, so a string arrives with its quotes. The
    // text belongs to the runtime and must be copied to be kept.
    HRESULT(STDMETHODCALLTYPE* Invoke)
    (ICoreWebView2ExecuteScriptCompletedHandler* self, HRESULT error_code, LPCWSTR result);
  };
  const Vtbl* vtbl;
};

// --- Runtime objects the host calls. ---

struct ICoreWebView2Environment {
  static constexpr IID iid = {
      0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2Environment> unknown;
    // Success only says that creation has started; the controller, or a later failure, comes
    // through `handler` from the thread's message loop.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
    (ICoreWebView2Environment* self, HWND parent_window,
     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
    // `content` may be null for a response without a body. `headers` is one text with its lines
    // separated by CR LF, and `response` receives a reference the caller must release.
    HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
    (ICoreWebView2Environment* self, IStream* content, int status_code, LPCWSTR reason_phrase,
     LPCWSTR headers, ICoreWebView2WebResourceResponse** response);
    // The text is allocated by the runtime and freed by the caller with CoTaskMemFree, as for the
    // other LPWSTR results in these tables.
    HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)
    (ICoreWebView2Environment* self, LPWSTR* version_info);
    // Unused entries keep their names and places: removing one would move each later entry down by
    // a pointer, and calls would reach the wrong function.
    Reserved add_NewBrowserVersionAvailable;
    Reserved remove_NewBrowserVersionAvailable;
  };
  const Vtbl* vtbl;
};

struct ICoreWebView2Controller {
  static constexpr IID iid = {
      0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2Controller> unknown;
    // BOOL is a four-byte int, not a C++ bool. A `BOOL*` result must therefore point at a real
    // BOOL, or the runtime writes past it.
    HRESULT(STDMETHODCALLTYPE* get_IsVisible)(ICoreWebView2Controller* self, BOOL* is_visible);
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller* self, BOOL is_visible);
    HRESULT(STDMETHODCALLTYPE* get_Bounds)(ICoreWebView2Controller* self, RECT* bounds);
    // A RECT by value: on x64 the caller passes a pointer to its own copy.
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller* self, RECT bounds);
    Reserved get_ZoomFactor;
    Reserved put_ZoomFactor;
    Reserved add_ZoomFactorChanged;
    Reserved remove_ZoomFactorChanged;
    Reserved SetBoundsAndZoomFactor;
    // The reason is passed as a plain int; the programmatic one gives focus to the page without
    // tabbing to its first or last element.
    HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller* self, MoveFocusReason reason);
    Reserved add_MoveFocusRequested;
    Reserved remove_MoveFocusRequested;
    Reserved add_GotFocus;
    Reserved remove_GotFocus;
    Reserved add_LostFocus;
    Reserved remove_LostFocus;
    Reserved add_AcceleratorKeyPressed;
    Reserved remove_AcceleratorKeyPressed;
    Reserved get_ParentWindow;
    Reserved put_ParentWindow;
    // To be called when the parent window moves. The web view cannot see that by itself, and would
    // place things such as its popups by the old position.
    HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller* self);
    // Shuts down the web view and the browser resources behind it. Releasing the last reference is
    // no substitute for an orderly close, and the web view is of no use afterwards.
    HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller* self);
    // The controller handles the window side (bounds, focus, visibility) and this gives the page
    // side. The pointer received carries its own reference.
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)
    (ICoreWebView2Controller* self, ICoreWebView2** core_web_view);
  };
  const Vtbl* vtbl;
};

struct ICoreWebView2 {
  static constexpr IID iid = {
      0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2> unknown;
    // Hands out the live settings object, not a snapshot: what is put on it applies to this web
    // view, from the next navigation on. Settings meant for the first page must be made before
    // Navigate.
    HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2* self, ICoreWebView2Settings** settings);
    HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2* self, LPWSTR* uri);
    // Returns once the navigation is started, so success does not mean that the page loaded.
    HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2* self, LPCWSTR uri);
    HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2* self, LPCWSTR html_content);
    // From here 22 unused entries, positions 7 to 28, lead up to ExecuteScript at 29.
    Reserved add_NavigationStarting;
    Reserved remove_NavigationStarting;
    Reserved add_ContentLoading;
    Reserved remove_ContentLoading;
    Reserved add_SourceChanged;
    Reserved remove_SourceChanged;
    Reserved add_HistoryChanged;
    Reserved remove_HistoryChanged;
    Reserved add_NavigationCompleted;
    Reserved remove_NavigationCompleted;
    Reserved add_FrameNavigationStarting;
    Reserved remove_FrameNavigationStarting;
    Reserved add_FrameNavigationCompleted;
    Reserved remove_FrameNavigationCompleted;
    Reserved add_ScriptDialogOpening;
    Reserved remove_ScriptDialogOpening;
    Reserved add_PermissionRequested;
    Reserved remove_PermissionRequested;
    Reserved add_ProcessFailed;
    Reserved remove_ProcessFailed;
    Reserved AddScriptToExecuteOnDocumentCreated;
    Reserved RemoveScriptToExecuteOnDocumentCreated;
    // Runs in the page's top-level document and returns before the script has finished; the
    // outcome goes to `handler`.
    HRESULT(STDMETHODCALLTYPE* ExecuteScript)
    (ICoreWebView2* self, LPCWSTR java_script, ICoreWebView2ExecuteScriptCompletedHandler* handler);
    Reserved CapturePreview;
    Reserved Reload;
    // Page channels the host keeps closed: never called.
    Reserved PostWebMessageAsJson;
    Reserved PostWebMessageAsString;
    Reserved add_WebMessageReceived;
    Reserved remove_WebMessageReceived;
    Reserved CallDevToolsProtocolMethod;
    Reserved get_BrowserProcessId;
    Reserved get_CanGoBack;
    Reserved get_CanGoForward;
    Reserved GoBack;
    Reserved GoForward;
    Reserved GetDevToolsProtocolEventReceiver;
    Reserved Stop;
    Reserved add_NewWindowRequested;
    Reserved remove_NewWindowRequested;
    Reserved add_DocumentTitleChanged;
    Reserved remove_DocumentTitleChanged;
    Reserved get_DocumentTitle;
    Reserved AddHostObjectToScript;
    Reserved RemoveHostObjectFromScript;
    Reserved OpenDevToolsWindow;
    Reserved add_ContainsFullScreenElementChanged;
    Reserved remove_ContainsFullScreenElementChanged;
    Reserved get_ContainsFullScreenElement;
    // Registering the handler is not enough: the event is raised only for addresses that a filter
    // added with `AddWebResourceRequestedFilter` matches.
    HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
    (ICoreWebView2* self, ICoreWebView2WebResourceRequestedEventHandler* event_handler,
     EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)
    (ICoreWebView2* self, EventRegistrationToken token);
    // `uri` is a pattern in which `*` stands for any run of characters and `?` for one. The
    // context narrows it by kind of resource, and `web_resource_context_all` leaves that open.
    HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)
    (ICoreWebView2* self, LPCWSTR uri, WebResourceContext resource_context);
    // Takes the same address and context the filter was added with; the pair is what identifies
    // it.
    HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)
    (ICoreWebView2* self, LPCWSTR uri, WebResourceContext resource_context);
    Reserved add_WindowCloseRequested;
    Reserved remove_WindowCloseRequested;
  };
  const Vtbl* vtbl;
};

// Nine switches, each a getter followed by its setter. For the switch numbered n from 0, the
// getter stands at position 3 + 2n and the setter at 4 + 2n: web messages are n = 1, so 5 and 6. A
// new pair can therefore only go at the end.
struct ICoreWebView2Settings {
  static constexpr IID iid = {
      0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2Settings> unknown;
    HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    // Governs messages in both directions between page and host.
    HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)
    (ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)
    (ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)
    (ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)
    (ICoreWebView2Settings* self, BOOL enabled);
    // Governs whether objects the host adds can be reached from page scripts.
    HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)
    (ICoreWebView2Settings* self, BOOL* allowed);
    HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)
    (ICoreWebView2Settings* self, BOOL allowed);
    HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)
    (ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings* self, BOOL enabled);
    HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)
    (ICoreWebView2Settings* self, BOOL* enabled);
    HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)
    (ICoreWebView2Settings* self, BOOL enabled);
  };
  const Vtbl* vtbl;
};

struct ICoreWebView2WebResourceRequestedEventArgs {
  static constexpr IID iid = {
      0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2WebResourceRequestedEventArgs> unknown;
    // The request comes back with a reference of its own, to be released even when only its
    // address is read.
    HRESULT(STDMETHODCALLTYPE* get_Request)
    (ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** request);
    HRESULT(STDMETHODCALLTYPE* get_Response)
    (ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse** response);
    // Putting a response makes the web view use it instead of going to the network.
    HRESULT(STDMETHODCALLTYPE* put_Response)
    (ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse* response);
    // A deferral would let a handler answer after Invoke returns. The host does not call it, so
    // its answers are made synchronously.
    Reserved GetDeferral;
    HRESULT(STDMETHODCALLTYPE* get_ResourceContext)
    (ICoreWebView2WebResourceRequestedEventArgs* self, WebResourceContext* context);
  };
  const Vtbl* vtbl;
};

struct ICoreWebView2WebResourceRequest {
  static constexpr IID iid = {
      0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2WebResourceRequest> unknown;
    HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2WebResourceRequest* self, LPWSTR* uri);
    // The setters stand between the getters the host uses; without this one, `get_Method` would be
    // looked up at position 4, which is `put_Uri`.
    Reserved put_Uri;
    HRESULT(STDMETHODCALLTYPE* get_Method)(ICoreWebView2WebResourceRequest* self, LPWSTR* method);
    Reserved put_Method;
    Reserved get_Content;
    Reserved put_Content;
    Reserved get_Headers;
  };
  const Vtbl* vtbl;
};

// The host gets this object from `CreateWebResourceResponse`, passes it to `put_Response` and
// releases it. Nothing beyond IUnknown is called, so the other entries are placeholders.
struct ICoreWebView2WebResourceResponse {
  static constexpr IID iid = {
      0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
  struct Vtbl {
    UnknownSlots<ICoreWebView2WebResourceResponse> unknown;
    Reserved get_Content;
    Reserved put_Content;
    Reserved get_Headers;
    Reserved get_StatusCode;
    Reserved put_StatusCode;
    Reserved get_ReasonPhrase;
    Reserved put_ReasonPhrase;
  };
  const Vtbl* vtbl;
};

// --- Entry points. ---

// Exported by WebView2Loader.dll.
using CreateEnvironmentWithOptions = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// Export names are narrow text because GetProcAddress takes them so, even in a program that uses
// wide strings elsewhere.
inline constexpr char create_environment_with_options[] =
    "CreateCoreWebView2EnvironmentWithOptions";

// Exported by the installed runtime's EmbeddedBrowserWebView.dll; not
// documented. The first argument is a one-byte C++ bool; `runtime_type` is 0
// for the installed runtime.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool unknown_flag, int runtime_type, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// GetProcAddress matches the whole name, case included, and gives null when the DLL does not
// export it; that is to be checked before calling.
inline constexpr char create_environment_internal[] = "CreateWebViewEnvironmentWithOptionsInternal";

// Calls `method` of `object`'s table with `object` itself as the first argument.
template <class Interface, class Method, class... Arguments>
HRESULT call(Interface* object, Method Interface::Vtbl::*method, Arguments... arguments) {
  // `call(view, &ICoreWebView2::Vtbl::Navigate, address)` reads the entry from the table and
  // passes `view` first, as COM expects. A `Reserved` entry takes no arguments, so calling one
  // this way does not compile. `object` must not be null, and IUnknown's three sit one level down,
  // in `unknown`, out of this function's reach.
  return (object->vtbl->*method)(object, arguments...);
}

// --- Table positions, fixed by the published interfaces. ---

#define BRAMIL_WEBVIEW2_SLOT(interface_name, method, index)                            \
  static_assert(offsetof(interface_name::Vtbl, method) == slot(index), #interface_name \
                ":"                                                                    \
                ":" #method)

// One instantiation stands for them all, since the entries are function pointers of the same size
// whatever `self` points to.
static_assert(offsetof(UnknownSlots<ICoreWebView2>, QueryInterface) == slot(0));
static_assert(offsetof(UnknownSlots<ICoreWebView2>, AddRef) == slot(1));
static_assert(offsetof(UnknownSlots<ICoreWebView2>, Release) == slot(2));

// Position 3 for each Invoke also shows that `unknown` takes exactly three pointers, without
// padding.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3);

BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4);
// Checking the last entry fixes the number of entries before it: one dropped or added above would
// move it away from 7.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7);

BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Controller, put_IsVisible, 4);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Controller, put_Bounds, 6);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Controller, MoveFocus, 12);
// Ten placeholders lie between MoveFocus at 12 and this entry at 23, so a miscount among them
// fails here.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Controller, Close, 24);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Controller, get_CoreWebView2, 25);

BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, get_Settings, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, Navigate, 5);
// On x64 position 29 is byte 232, on 32-bit x86 byte 116; the checks count in pointers and hold
// for both.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, ExecuteScript, 29);
// This entry and the next are never called; they are checked as marks along the long run of
// placeholders, to narrow down where a miscount lies.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, add_WebMessageReceived, 34);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, AddHostObjectToScript, 49);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, add_WebResourceRequested, 55);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, remove_WebResourceRequested, 56);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2, remove_WindowCloseRequested, 60);

BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6);
// The seventh switch, n = 6, so its setter is at 4 + 12 = 16. One place off would be a getter,
// which would take the BOOL for an address to write to.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20);

BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7);

BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequest, get_Method, 5);
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9);

// The last of seven placeholders, positions 3 to 9.
BRAMIL_WEBVIEW2_SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9);

#undef BRAMIL_WEBVIEW2_SLOT

}  // namespace bramil::host::webview2
