// The edge between the host and the library. The interfaces promise results,
// never exceptions: an operation that runs out of memory (or meets any other
// failure of the standard library) ends with the failure value it documents.
// Each exported operation that can fail that way runs its body through Guard.
//
// The one exception the interfaces do document, Math3D::InvalidParamException
// for a host matrix of an unknown format, is not a standard exception and
// passes through to the host untouched.
#pragma once

#include <exception>
#include <utility>

namespace Tavora {

// op(), or failure (converted to op's result type) when op throws.
template <class Failure, class Op>
auto Guard(Failure failure, Op&& op) -> decltype(op()) {
    try {
        return std::forward<Op>(op)();
    } catch (const std::exception&) {
        return failure;
    }
}

// op() for an operation that returns nothing: a failure leaves no trace but
// what op itself undid on the way out.
template <class Op>
void Guard(Op&& op) {
    try {
        std::forward<Op>(op)();
    } catch (const std::exception&) {
    }
}

}  // namespace Tavora
