// Binding helpers for the queued actions of Mobile: one record per call, or an alias that calls another
// method of the same object through attribute lookup, so a Python subclass that overrides it changes both.
#pragma once
#include <cstddef>
#include <utility>

#include "mobile.hpp"

namespace orvanta::mobile {

template <std::size_t>
using arg_object = nb::object;

namespace detail {

template <std::size_t... I, typename... Extra>
void def_record(std::index_sequence<I...>, nb::class_<Mobile>& cls, const char* method, const char* record,
                const Extra&... extra) {
    cls.def(method, [record](nb::handle_t<Mobile> self, arg_object<I>... args) -> nb::object {
        enqueue(context_of(self), record, args...);
        return nb::borrow(self);
    }, extra...);
}

template <std::size_t... I, typename... Extra>
void def_alias(std::index_sequence<I...>, nb::class_<Mobile>& cls, const char* method, const char* target,
               const Extra&... extra) {
    cls.def(method, [target](nb::handle_t<Mobile> self, arg_object<I>... args) -> nb::object {
        return self.attr(target)(args...);
    }, extra...);
}

}  // namespace detail

// Binds `method` with N parameters (names, defaults and help text in `extra`): builds `record` from the
// arguments, positionally and unchanged, appends it to the Mobile's queue and returns the Mobile.
template <std::size_t N, typename... Extra>
void def_record(nb::class_<Mobile>& cls, const char* method, const char* record, const Extra&... extra) {
    detail::def_record(std::make_index_sequence<N>{}, cls, method, record, extra...);
}

// Binds `method` with N parameters as an alias: calls `target` on the same object with the arguments,
// positionally, and returns its result.
template <std::size_t N, typename... Extra>
void def_alias(nb::class_<Mobile>& cls, const char* method, const char* target, const Extra&... extra) {
    detail::def_alias(std::make_index_sequence<N>{}, cls, method, target, extra...);
}

}  // namespace orvanta::mobile
