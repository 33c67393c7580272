/*
 * Takes the items that move through history out of the web view's context menu.
 * keep_history_out_of_the_menu() registers a handler, which at each menu request walks the items
 * and removes those whose name moves_through_history() recognises.
 */
#include "host/win32/context_menu.hpp"

#include <algorithm>
#include <array>

namespace bramil::host::win32 {

namespace {

HRESULT remove_history_items(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (args == nullptr) {
    return E_POINTER;
  }
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  // A call that succeeds but leaves no collection becomes E_POINTER, as its own code would report
  // success.
  if (HRESULT got = args->get_MenuItems(items.put()); FAILED(got) || !items) {
    return FAILED(got) ? got : E_POINTER;
  }
  UINT32 count = 0;
  if (HRESULT counted = items->get_Count(&count); FAILED(counted)) {
    return counted;
  }
  // From the end, so that a removal moves none of the items still to read.
  for (UINT32 index = count; index-- > 0;) {
    // With a count of 3 the index runs 2, 1, 0; with 0 the loop is never entered.
    ComPtr<ICoreWebView2ContextMenuItem> item;
    TaskString name;
    if (FAILED(items->GetValueAtIndex(index, item.put())) || !item ||
        FAILED(item->get_Name(name.put()))) {
      // An item that cannot be read stays in the menu, and the others are still examined.
      continue;
    }
    if (moves_through_history(name.view())) {
      items->RemoveValueAtIndex(index);
    }
  }
  return S_OK;
}

}  // namespace

bool moves_through_history(std::wstring_view item_name) {
  // Names must match exactly, case included.
  constexpr std::array<std::wstring_view, 3> history = {L"back", L"forward", L"stop"};
  return std::ranges::find(history, item_name) != history.end();
}

HRESULT keep_history_out_of_the_menu(const ComPtr<ICoreWebView2>& web_view) {
  auto with_menus = web_view.query<ICoreWebView2_11>(IID_ICoreWebView2_11);
  // An engine without this interface keeps its menu unchanged, which counts as success.
  if (!with_menus) {
    return S_OK;
  }
  using Requested = Callback<ICoreWebView2ContextMenuRequestedEventHandler,
                             IID_ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2ContextMenuRequestedEventArgs*>;
  auto requested =
      Requested::make([](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
        return remove_history_items(args);
      });
  // The token is not kept, so the handler is never unregistered. By COM's rules the view holds its
  // own reference to it once `requested` goes.
  EventRegistrationToken token{};
  return with_menus->add_ContextMenuRequested(requested.get(), &token);
}

}  // namespace bramil::host::win32
