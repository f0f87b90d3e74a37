#pragma once

namespace tessel::protocol {

// Lets std::visit take one lambda per kind.
template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace tessel::protocol
