/*
 * Defines Window's constructor, moves and destructor around its shared backend; a moved-from
 * Window holds none.
 */
#include "host/application.hpp"

#include <utility>

namespace bramil::host {

Window::Window(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}
Window::Window(Window&&) noexcept = default;
Window& Window::operator=(Window&&) noexcept = default;
Window::~Window() = default;

}  // namespace bramil::host
